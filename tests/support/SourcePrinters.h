#pragma once
// Readable GoogleTest output for the sources' failure value.

#include "app/core/net/SourceError.h"

#include <ostream>

namespace brevlin {

inline void PrintTo(const SourceError &e, std::ostream *os) {
    *os << "{\"" << e.message.toStdString() << "\", " << (e.kind ? toName(*e.kind).toStdString() : "no kind") << ", "
        << e.status << '}';
}

}  // namespace brevlin
