#!/usr/bin/env python3
"""Writes data/demo.sql: a demo listener whose songs, artists and lyrics are
generated from a small word list, so the tables and the clouds have something
to show on first start without any network. Same output on every run."""
import random
from pathlib import Path

USER_ID = 10001
WORDS = ("星光 夜空 城市 微风 海边 晚安 远方 梦想 回忆 温柔 月亮 雨天 青春 旅行 花开 "
         "心跳 拥抱 时间 故事 未来 天空 勇敢 孤单 陪伴 晴天 黄昏 灯火 街角 歌声 秘密").split()
ENDINGS = "啊 呀 吧 啦 哦".split()
ARTISTS = ["林间小队", "北岸乐团", "Moon River", "晨光合唱", "Echo Lane",
           "南风", "The Paper Kites", "白鲸"]


def line(rng):
    return "".join(rng.sample(WORDS, rng.randint(2, 4))) + rng.choice(ENDINGS)


def quote(text):
    return "'" + text.replace("'", "''") + "'"


def main():
    rng = random.Random(7)
    rows = ["-- Demo listener for the offline first start; made by scripts/make_demo_data.py.",
            "BEGIN;"]
    for n in range(36):
        music_id = 900001 + n
        title = rng.choice(WORDS) + rng.choice(WORDS)
        artist = rng.choice(ARTISTS)
        lyric = "\n".join(line(rng) for _ in range(rng.randint(6, 12)))
        rows.append(f"INSERT INTO musics (user_id, music_id, music_name, nickname) VALUES "
                    f"({USER_ID}, {music_id}, {quote(title)}, {quote(artist)});")
        # A few songs are left without a lyric, so the Lyrics button has work to show.
        if n % 6 != 5:
            rows.append(f"INSERT INTO lyrics (music_id, lyric) VALUES ({music_id}, {quote(lyric)});")
    rows.append("COMMIT;")
    out = Path(__file__).resolve().parent.parent / "data" / "demo.sql"
    out.write_text("\n".join(rows) + "\n", encoding="utf-8")


if __name__ == "__main__":
    main()
