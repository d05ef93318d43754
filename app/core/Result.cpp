/*
 * Builds an ApiError from an exception's what(), read as UTF-8, through fromText, which adds the
 * prefix.
 */
#include "app/core/Result.h"

namespace brevlin {

ApiError ApiError::fromException(const std::exception &e) {
    return fromText(QString::fromUtf8(e.what()));
}

}  // namespace brevlin
