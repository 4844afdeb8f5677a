-- Schema and reports for the notes archive (MySQL)
CREATE DATABASE IF NOT EXISTS notes_archive DEFAULT CHARACTER SET utf8mb4;
USE notes_archive;

CREATE TABLE IF NOT EXISTS notes (
  id CHAR(36) NOT NULL PRIMARY KEY,
  title VARCHAR(200) NOT NULL DEFAULT '',
  body MEDIUMTEXT,
  language VARCHAR(40) NOT NULL DEFAULT 'Plain Text',
  pinned TINYINT(1) NOT NULL DEFAULT 0,
  created_at DATETIME NOT NULL,
  modified_at DATETIME NOT NULL,
  INDEX idx_modified (modified_at),
  FULLTEXT KEY ft_body (title, body)
) ENGINE=InnoDB;

/* Notes per language, most used first */
SELECT language, COUNT(*) AS total, SUM(pinned) AS pinned
FROM notes
GROUP BY language
HAVING total > 1
ORDER BY total DESC
LIMIT 10;

INSERT INTO notes (id, title, body, created_at, modified_at)
VALUES (UUID(), "It's done", 'first line\nsecond line', NOW(), NOW())
ON DUPLICATE KEY UPDATE modified_at = VALUES(modified_at);

UPDATE notes SET pinned = 1 WHERE title LIKE 'Todo%' AND modified_at > NOW() - INTERVAL 7 DAY;

DELETE FROM notes WHERE CHAR_LENGTH(body) = 0 AND pinned = 0;

SELECT `id`, `title`, ROUND(CHAR_LENGTH(body) / 5.5, 1) AS words
FROM notes
WHERE MATCH(title, body) AGAINST ('+cafe -draft' IN BOOLEAN MODE);

DELIMITER //
CREATE PROCEDURE purge_old(IN days INT)
BEGIN
  DELETE FROM notes WHERE modified_at < NOW() - INTERVAL days DAY AND pinned = 0;
END //
DELIMITER ;

SET @limit = 0x10;
CALL purge_old(365);
