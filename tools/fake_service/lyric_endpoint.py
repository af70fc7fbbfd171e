"""Answers of the fake music service's lyric endpoint, GET /api/song/lyric.

respond(query, headers, data) -> (status, [(name, value), ...], body bytes)
  query    the decoded query string, {name: value} (a list value counts by
           its first item)
  headers  the request headers as received (not read)
  data     the data file's "lyrics" member, keyed by music id:
           {"encoding": "gzip" | "deflate" | "identity",   default identity
            "status": 200,                                 default 200
            "json": {...}  or  "raw": "text that is not JSON",
            "charset": "gbk",    body encoding and Content-Type charset,
                                 default utf-8; "" declares no charset
            "delay": seconds}    wait this long before answering
An id without an entry gets a JSON object without "lrc", as the real service
answers for a song it has no lyric for.
"""
import gzip
import json
import time
import zlib

NO_LYRIC = {"nolyric": True, "code": 200}


def _first(value):
    return value[0] if isinstance(value, list) else value


def _encode(body, encoding):
    if encoding == "gzip":
        return gzip.compress(body)
    if encoding == "deflate":
        return zlib.compress(body)  # HTTP's deflate is the zlib format
    if encoding == "identity":
        return body
    raise ValueError("unknown encoding %r" % encoding)


def respond(query, headers, data):
    entry = data.get(_first(query.get("id", "")), {"json": NO_LYRIC})
    if entry.get("delay"):
        time.sleep(float(entry["delay"]))
    charset = entry.get("charset", "utf-8")
    text = entry["raw"] if "raw" in entry else json.dumps(entry.get("json", NO_LYRIC), ensure_ascii=False)
    body = text.encode(charset or "utf-8")
    content_type = "application/json" + (";charset=" + charset if charset else "")
    encoding = entry.get("encoding", "identity")
    extra = [("Content-Type", content_type)]
    if encoding != "identity":
        extra.append(("Content-Encoding", encoding))
    return entry.get("status", 200), extra, _encode(body, encoding)
