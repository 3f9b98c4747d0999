-- The empty card database delivered with the program (built into kelva.mdb).
-- Yes/no columns hold -1 (true) and 0 (false). Dates are text in the one form
-- 'YYYY-MM-DD HH:MM:SS'; anything else is refused.
PRAGMA journal_mode = DELETE;
PRAGMA encoding = 'UTF-8';

BEGIN;

CREATE TABLE main (
  cardID       INTEGER PRIMARY KEY,
  ImageIndex   INTEGER,
  mobileIndex  INTEGER,
  SourceWhere  TEXT,
  FirstImage   TEXT,
  SecondImage  TEXT,
  backupstatus INTEGER,
  backupid     INTEGER,
  firsttime    TEXT CHECK (firsttime IS NULL OR datetime(firsttime) IS firsttime),
  lasttime     TEXT CHECK (lasttime IS NULL OR datetime(lasttime) IS lasttime),
  DirectionA   INTEGER,
  DirectionB   INTEGER,
  OcrLanguageA INTEGER,
  OcrLanguageB INTEGER
);

-- Column order matters: rows are also inserted by position.
CREATE TABLE Detail (
  cardID    INTEGER NOT NULL,
  ClassID   INTEGER,
  ContentID INTEGER,
  Contents  TEXT,
  isFirst   INTEGER NOT NULL DEFAULT 0,
  "left"    INTEGER,
  "top"     INTEGER,
  "right"   INTEGER,
  "bottom"  INTEGER,
  IsPrimary INTEGER NOT NULL DEFAULT 0
);
CREATE INDEX Detail_Card ON Detail (cardID, ContentID);
CREATE INDEX Detail_Class ON Detail (ClassID, Contents);

CREATE TABLE CardOptions (
  cardID    INTEGER NOT NULL,
  OptionID  INTEGER NOT NULL,
  IsDeleted INTEGER NOT NULL DEFAULT 0,
  UNIQUE (cardID, OptionID)
);
CREATE UNIQUE INDEX CardOptions_Option ON CardOptions (OptionID, cardID);

CREATE TABLE Custom (
  OptionID   INTEGER PRIMARY KEY,
  OptionName TEXT NOT NULL UNIQUE COLLATE NOCASE,
  IsDeleted  INTEGER NOT NULL DEFAULT 0
);

INSERT INTO Custom (OptionID, OptionName, IsDeleted) VALUES
  (1, '默认名片夹', 0),
  (2, '朋友', 0),
  (3, '同事', 0),
  (4, '商务', 0),
  (5, '回收站', 0);

-- One row per card, link and field value; a card without field values gives one row per link
-- with NULL field columns. The field values are joined before the links so that the rows come
-- out in card and value order without sorting.
CREATE VIEW CardQuery AS
SELECT m.cardID AS CardID, m.ImageIndex AS ImageIndex, m.mobileIndex AS MobileIndex,
       m.SourceWhere AS SourceWhere, m.FirstImage AS FirstImage, m.SecondImage AS SecondImage,
       m.backupstatus AS backupstatus, m.backupid AS backupid, m.firsttime AS firsttime,
       m.lasttime AS lasttime, m.DirectionA AS DirectionA, m.DirectionB AS DirectionB,
       m.OcrLanguageA AS OcrLanguageA, m.OcrLanguageB AS OcrLanguageB,
       d.ClassID AS ClassID, d.ContentID AS ContentID, d.Contents AS Contents,
       d.isFirst AS IsFirst, d."left" AS "Left", d."top" AS "Top", d."right" AS "Right",
       d."bottom" AS "Bottom", d.IsPrimary AS IsPrimary, o.IsDeleted AS IsDeleted
FROM main AS m
LEFT JOIN Detail AS d ON d.cardID = m.cardID
JOIN CardOptions AS o ON o.cardID = m.cardID;

-- CardQuery with the folder of each link, for listing one folder.
CREATE VIEW NewCardQuery AS
SELECT m.cardID AS CardID, m.ImageIndex AS ImageIndex, m.mobileIndex AS MobileIndex,
       m.SourceWhere AS SourceWhere, m.FirstImage AS FirstImage, m.SecondImage AS SecondImage,
       m.backupstatus AS backupstatus, m.backupid AS backupid, m.firsttime AS firsttime,
       m.lasttime AS lasttime, m.DirectionA AS DirectionA, m.DirectionB AS DirectionB,
       m.OcrLanguageA AS OcrLanguageA, m.OcrLanguageB AS OcrLanguageB,
       d.ClassID AS ClassID, d.ContentID AS ContentID, d.Contents AS Contents,
       d.isFirst AS IsFirst, d."left" AS "Left", d."top" AS "Top", d."right" AS "Right",
       d."bottom" AS "Bottom", d.IsPrimary AS IsPrimary, o.IsDeleted AS IsDeleted,
       o.OptionID AS OptionID
FROM main AS m
JOIN CardOptions AS o ON o.cardID = m.cardID
LEFT JOIN Detail AS d ON d.cardID = m.cardID;

-- Cards that share a name (category 0, exact text) with another card, grouped by that name;
-- the rows of one card are consecutive.
CREATE VIEW CardQuery_SAMENAME AS
WITH shared AS (
  SELECT d.cardID AS cardID, MIN(d.Contents) AS name
  FROM Detail AS d
  WHERE d.ClassID = 0 AND d.Contents <> ''
    AND EXISTS (SELECT 1 FROM Detail AS e
                WHERE e.ClassID = 0 AND e.Contents = d.Contents AND e.cardID <> d.cardID)
  GROUP BY d.cardID)
SELECT q.* FROM CardQuery AS q JOIN shared AS s ON s.cardID = q.CardID
ORDER BY s.name, q.CardID, q.ContentID;

-- Each card with its links and their folders, for the network backup.
CREATE VIEW BackupQuery AS
SELECT m.cardID AS CardID, m.ImageIndex AS ImageIndex, m.mobileIndex AS MobileIndex,
       m.SourceWhere AS SourceWhere, m.FirstImage AS FirstImage, m.SecondImage AS SecondImage,
       m.backupstatus AS BackupStatus, m.backupid AS backupid, m.firsttime AS FirstTime,
       m.lasttime AS LastTime, m.DirectionA AS DirectionA, m.DirectionB AS DirectionB,
       m.OcrLanguageA AS OcrLanguageA, m.OcrLanguageB AS OcrLanguageB,
       o.OptionID AS OptionID, o.IsDeleted AS IsDeleted, c.OptionName AS OptionName
FROM main AS m
JOIN CardOptions AS o ON o.cardID = m.cardID
JOIN Custom AS c ON c.OptionID = o.OptionID;

COMMIT;
