(ns notes.tags
  "Tag bookkeeping for the note store."
  (:require [clojure.string :as str]
            [clojure.set :as set]))

(def ^:private max-tags 12)

(defrecord Note [id title body tags])

(defn normalise-tag
  "Lower-cases a tag and trims surrounding blanks."
  [tag]
  (-> tag str/trim str/lower-case))

(defn add-tag [note tag]
  (let [t (normalise-tag tag)]
    (if (or (str/blank? t)
            (>= (count (:tags note)) max-tags))
      note
      (update note :tags (fnil conj #{}) t))))

(defn tag-counts
  "Counts how often each tag occurs across notes."
  [notes]
  (->> notes
       (mapcat :tags)
       frequencies
       (sort-by val >)))

(defn common-tags [a b]
  (set/intersection (set (:tags a)) (set (:tags b))))

;; Quick check at the REPL
(comment
  (def n (->Note 1 "Groceries" "milk, eggs" #{"home"}))
  (add-tag n "  Weekend ")
  (tag-counts [n (add-tag n "errands")])
  (common-tags n n))

(defmulti describe :kind)
(defmethod describe :todo [n] (str "todo: " (:title n)))
(defmethod describe :default [n] (str "note: " (:title n)))

(def ratio 3/4)
(def big 12345678901234567890N)
(def pi-ish 3.14159)
(def pattern #"[a-z]+\d*")
(println (format "%d tags" (count (:tags (->Note 2 "x" "" #{"a" "b"})))))
