#!/usr/bin/env python3
"""Writes the fake music service's data file for the offline demo
(scripts/demo.sh): demo listener 20002 with 40 ranked songs, each with a timed
lyric and credit lines. Same output on every run.

Usage: make_demo_service.py OUT.json"""
import json, random, sys
rng = random.Random(20002)
words = ("星光 夜空 城市 微风 海边 晚安 远方 梦想 回忆 温柔 月亮 雨天 青春 旅行 花开 心跳 拥抱 "
         "时间 故事 未来 天空 勇敢 孤单 陪伴 晴天 黄昏 灯火 街角 歌声 秘密").split()
artists = ["- 林间小队", "- 北岸乐团", "- Moon-River", "- 晨光合唱", "- Echo Lane", "- 南风", "- 白鲸"]
entries, lyrics = [], {}
for n in range(40):
    music_id = str(2000001 + n)
    entries.append({"id": music_id, "title": rng.choice(words) + rng.choice(words),
                    "artist": rng.choice(artists)})
    lines = ["[00:00.00] 作词 : 某某", "[00:01.00] 作曲 : 某某"]
    for i in range(rng.randint(8, 14)):
        lines.append("[00:%02d.%02d]" % (5 + 3 * i, rng.randint(0, 99))
                     + "".join(rng.sample(words, rng.randint(2, 4))) + rng.choice("啊呀吧啦哦"))
    lines.append("[01:00.00]制作人：某某")
    lyrics[music_id] = {"encoding": ("gzip", "deflate", "identity")[n % 3], "status": 200,
                        "json": {"lrc": {"version": 1, "lyric": "\n".join(lines)}, "code": 200}}
json.dump({"users": {"20002": {"structure": True, "entries": entries}}, "lyrics": lyrics},
          open(sys.argv[1], "w", encoding="utf-8"), ensure_ascii=False, indent=1)
