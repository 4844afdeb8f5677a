/*
 * Compares texts by canonical equivalence, normalising only when plain equality fails.
 */
#include "viewkit/parameter_text.h"

namespace viewkit {

bool sameText(const QString& a, const QString& b) {
    return a == b || a.normalized(QString::NormalizationForm_D) == b.normalized(QString::NormalizationForm_D);
}

}  // namespace viewkit
