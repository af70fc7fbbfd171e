"""reference_keywords.py CORPUS OUT: the Python pipeline's lyric keywords of a shared corpus, as
word<TAB>weight lines without the framing words, for the renderer benchmarks to draw."""
import json
import sys

import jieba
import jieba.analyse

jieba.setLogLevel(60)
with open(sys.argv[1], encoding="utf-8") as fh:
    values = [row["lyric"].replace("\n", "") for row in json.load(fh)]
tags = jieba.analyse.extract_tags(repr([[{"lyric": v} for v in values]]), topK=1000, withWeight=True)
with open(sys.argv[2], "w", encoding="utf-8") as out:
    for word, weight in tags:
        if word not in ("lyric", "u3000"):
            out.write(f"{word}\t{weight!r}\n")
