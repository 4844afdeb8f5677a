# Summary statistics of exported notes
library(jsonlite)
library(dplyr)

#' Read an export file into a data frame
#'
#' @param path path to the JSON export
#' @return a data.frame with one row per note
read_export <- function(path = "notes.json") {
  raw <- fromJSON(path)
  notes <- as.data.frame(raw$notes, stringsAsFactors = FALSE)
  notes$words <- sapply(strsplit(notes$body, "\\s+"), length)
  notes
}

notes <- read_export()

by_language <- notes %>%
  group_by(language) %>%
  summarise(n = n(), words = mean(words, na.rm = TRUE)) %>%
  arrange(desc(n))

print(by_language)

pinned_share <- mean(notes$pinned)
if (is.na(pinned_share) || pinned_share == 0) {
  message("no pinned notes")
} else {
  cat(sprintf("%.1f%% pinned\n", 100 * pinned_share))
}

long_notes <- subset(notes, words > 500L)
for (i in seq_len(nrow(long_notes))) {
  cat(i, ":", long_notes$title[i], "\n")
}

hist(notes$words, breaks = 20, main = 'Words per note', col = "steelblue")
ratio <- 0.75; mask <- 0xFF; big <- 1e6
x <- c(TRUE, FALSE, NA, Inf, NULL)
