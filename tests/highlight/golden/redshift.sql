-- Redshift warehouse tables for note analytics
CREATE TABLE IF NOT EXISTS analytics.note_events (
    event_id    BIGINT IDENTITY(1, 1),
    note_id     VARCHAR(36) NOT NULL,
    event_type  VARCHAR(20) NOT NULL,
    language    VARCHAR(40) DEFAULT 'Plain Text',
    words       INTEGER,
    occurred_at TIMESTAMP NOT NULL
)
DISTKEY (note_id)
SORTKEY (occurred_at);

COPY analytics.note_events
FROM 's3://notes-analytics/events/'
IAM_ROLE 'arn:aws:iam::123456789012:role/notes-loader'
FORMAT AS JSON 'auto'
TIMEFORMAT 'auto';

/* Daily active notes per language */
SELECT DATE_TRUNC('day', occurred_at) AS day,
       language,
       COUNT(DISTINCT note_id) AS active_notes,
       APPROXIMATE COUNT(DISTINCT note_id) AS approx_notes,
       MEDIAN(words) AS median_words
FROM analytics.note_events
WHERE occurred_at >= DATEADD(day, -30, GETDATE())
  AND event_type IN ('edit', 'create')
GROUP BY 1, 2
ORDER BY day DESC, active_notes DESC;

SELECT note_id,
       LISTAGG(event_type, ',') WITHIN GROUP (ORDER BY occurred_at) AS history,
       NVL(MAX(words), 0) * 1.5 AS weighted
FROM analytics.note_events
GROUP BY note_id
LIMIT 100;

UNLOAD ('SELECT * FROM analytics.note_events WHERE words > 1000')
TO 's3://notes-analytics/exports/long_'
IAM_ROLE 'arn:aws:iam::123456789012:role/notes-loader'
PARALLEL OFF;

VACUUM analytics.note_events;
ANALYZE analytics.note_events;
