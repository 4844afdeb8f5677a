-- Reports over the notes table (standard SQL)
CREATE TABLE notes (
    id          CHAR(36)     NOT NULL PRIMARY KEY,
    title       VARCHAR(200) NOT NULL DEFAULT '',
    body        VARCHAR(8000),
    language    VARCHAR(40)  NOT NULL DEFAULT 'Plain Text',
    pinned      SMALLINT     NOT NULL DEFAULT 0,
    modified_at TIMESTAMP    NOT NULL
);

CREATE INDEX notes_modified ON notes (modified_at);

/* Languages with more than one note */
SELECT language,
       COUNT(*) AS total,
       SUM(CASE WHEN pinned = 1 THEN 1 ELSE 0 END) AS pinned_total,
       AVG(CHAR_LENGTH(body) * 1.0) AS avg_length
FROM notes
GROUP BY language
HAVING COUNT(*) > 1
ORDER BY total DESC;

SELECT n.title, n.modified_at
FROM notes AS n
WHERE n.pinned = 0
  AND n.modified_at < CURRENT_TIMESTAMP - INTERVAL '30' DAY
  AND n.title NOT LIKE 'Todo%'
ORDER BY n.modified_at
FETCH FIRST 20 ROWS ONLY;

INSERT INTO notes (id, title, body, modified_at)
VALUES ('6f1c', 'It''s done', NULL, CURRENT_TIMESTAMP);

UPDATE notes SET pinned = 1 WHERE id IN (SELECT id FROM notes WHERE title = 'Groceries');

DELETE FROM notes WHERE body IS NULL AND pinned = 0;

WITH recent AS (
    SELECT id, ROW_NUMBER() OVER (PARTITION BY language ORDER BY modified_at DESC) AS rn
    FROM notes
)
SELECT COUNT(*) FROM recent WHERE rn <= 3;
SELECT [title], 0x1F, 2.5E3 FROM notes;
