-- Schema of ./data/data.db. The program never runs this script; set-up makes
-- the shipped database from it.
--
-- Ids have integer affinity, so the digit text that names an id ('1234')
-- compares equal to the stored whole number.
--
-- A repeated ranking or lyric run inserts rows that are already stored; the
-- uniqueness rules ignore such rows silently, so repeat runs stay clean and do
-- not flood the console with one refusal per known song.

CREATE TABLE IF NOT EXISTS musics (
    user_id    INTEGER NOT NULL,
    music_id   INTEGER NOT NULL,
    music_name TEXT    NOT NULL,
    nickname   TEXT    NOT NULL,
    UNIQUE (user_id, music_id) ON CONFLICT IGNORE
);

CREATE TABLE IF NOT EXISTS lyrics (
    music_id INTEGER NOT NULL,
    lyric    TEXT    NOT NULL,
    UNIQUE (music_id) ON CONFLICT IGNORE
);
