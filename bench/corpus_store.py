"""corpus_store.py SCHEMA CORPUS DB: a store holding a shared corpus as user 1's songs and lyrics."""
import json
import sqlite3
import sys

schema, corpus, db = sys.argv[1:]
con = sqlite3.connect(db)
con.executescript(open(schema, encoding="utf-8").read())
rows = json.load(open(corpus, encoding="utf-8"))
con.executemany("INSERT INTO musics VALUES (1, ?, ?, ?)", [(r["music_id"], r["title"], r["artist"]) for r in rows])
con.executemany("INSERT INTO lyrics VALUES (?, ?)", [(r["music_id"], r["lyric"]) for r in rows])
con.commit()
