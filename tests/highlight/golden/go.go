// Package outbox queues note changes until the server confirms them.
package outbox

import (
	"context"
	"errors"
	"fmt"
	"sync"
	"time"
)

// ErrClosed is returned once the queue has been shut down.
var ErrClosed = errors.New("outbox: closed")

type Change struct {
	NoteID   string
	Body     string
	Modified time.Time
}

type Queue struct {
	mu      sync.Mutex
	pending []Change
	closed  bool
}

func (q *Queue) Push(c Change) error {
	q.mu.Lock()
	defer q.mu.Unlock()
	if q.closed {
		return ErrClosed
	}
	q.pending = append(q.pending, c)
	return nil
}

// Drain hands every pending change to send, stopping at the first error.
func (q *Queue) Drain(ctx context.Context, send func(Change) error) (int, error) {
	q.mu.Lock()
	batch := q.pending
	q.pending = nil
	q.mu.Unlock()

	for i, c := range batch {
		select {
		case <-ctx.Done():
			return i, ctx.Err()
		default:
		}
		if err := send(c); err != nil {
			return i, fmt.Errorf("send %q: %w", c.NoteID, err)
		}
	}
	return len(batch), nil
}

func (q *Queue) Close() {
	q.mu.Lock()
	q.closed = true
	q.mu.Unlock()
}

const (
	maxBatch   = 0x40
	retryDelay = 2.5 * float64(time.Second)
	separator  = '\n'
	rawPath    = `C:\notes\outbox`
)
