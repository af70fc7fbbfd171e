DROP TABLE lyrics;
