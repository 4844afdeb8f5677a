-- PostgreSQL schema for the shared notes server
CREATE EXTENSION IF NOT EXISTS unaccent;

CREATE TABLE IF NOT EXISTS notes (
    id          uuid PRIMARY KEY DEFAULT gen_random_uuid(),
    title       text NOT NULL DEFAULT '',
    body        text NOT NULL DEFAULT '',
    language    varchar(40) NOT NULL DEFAULT 'Plain Text',
    pinned      boolean NOT NULL DEFAULT false,
    created_at  timestamptz NOT NULL DEFAULT now(),
    modified_at timestamptz NOT NULL DEFAULT now()
);

CREATE INDEX IF NOT EXISTS notes_modified_idx ON notes (modified_at DESC);

/* Search that ignores case and accents */
CREATE OR REPLACE FUNCTION search_notes(needle text)
RETURNS SETOF notes
LANGUAGE sql STABLE AS $$
    SELECT *
    FROM notes
    WHERE unaccent(lower(title || ' ' || body)) LIKE '%' || unaccent(lower(needle)) || '%'
    ORDER BY pinned DESC, modified_at DESC;
$$;

CREATE OR REPLACE FUNCTION touch_modified() RETURNS trigger AS $$
BEGIN
    NEW.modified_at := now();
    RETURN NEW;
END;
$$ LANGUAGE plpgsql;

CREATE TRIGGER notes_touch BEFORE UPDATE ON notes
    FOR EACH ROW EXECUTE FUNCTION touch_modified();

SELECT language, count(*) AS total, round(avg(length(body))::numeric, 1) AS avg_len
FROM notes
GROUP BY language
HAVING count(*) > 2
ORDER BY total DESC
LIMIT 10;

UPDATE notes SET pinned = true WHERE title ILIKE 'todo%' AND modified_at > now() - interval '7 days';
DELETE FROM notes WHERE body = '' AND NOT pinned;
SELECT "title", 0.5 * 2, E'line\nbreak' FROM notes LIMIT 1;
