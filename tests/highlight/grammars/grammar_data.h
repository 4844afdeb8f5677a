#pragma once
#include <QJsonObject>
#include <QString>
#include <vector>

#include "highlight/grammars/grammar_catalog.h"

// The checked JSON tables the grammars are generated from, read back so that
// tests can hold the built grammars against them.
struct grammar_data {
    QString file;         // e.g. "lua.json"
    QJsonObject tables;   // name, builder, default_action, word_lists, states
    const grammar_catalog_entry* entry;  // the catalog entry with the same display name, or null
};

// Every table under highlight/grammars/data, in file-name order.
std::vector<grammar_data> load_all_grammar_data();
