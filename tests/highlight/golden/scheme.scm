;; Tag index for notes, kept as an association list
(define-record-type note
  (make-note id title tags)
  note?
  (id note-id)
  (title note-title)
  (tags note-tags))

(define max-tags 12)

(define (normalise tag)
  (string-downcase tag))

(define (add-tag n tag)
  (let ((t (normalise tag)))
    (if (or (member t (note-tags n))
            (>= (length (note-tags n)) max-tags))
        n
        (make-note (note-id n) (note-title n) (cons t (note-tags n))))))

#| Counts how often each tag occurs;
   returns an association list of (tag . count). |#
(define (tag-counts notes)
  (let loop ((ns notes) (acc '()))
    (cond ((null? ns) acc)
          (else
           (loop (cdr ns)
                 (fold-left (lambda (a t)
                              (let ((hit (assoc t a)))
                                (if hit
                                    (begin (set-cdr! hit (+ (cdr hit) 1)) a)
                                    (cons (cons t 1) a))))
                            acc
                            (note-tags (car ns))))))))

(define sample
  (list (make-note 1 "Groceries" '("home" "errands"))
        (make-note 2 "Ideas" '("home"))))

(display (tag-counts sample))
(newline)
(define ratio 0.75)
(define flag #t)
(define ch #\a)
(display (string-append "notes: " (number->string (length sample))))
