/*
 * Builds an error's text once, at construction, so that what() can return a stored pointer without
 * allocating, and gives each kind a fixed name.
 */
#include "app/boxstore/engine/TarnError.h"

namespace brevlin::tarn {

// The last initialiser calls toString(), which reads m_message, so m_message must stay declared
// before m_what.
TarnError::TarnError(TarnErrorKind kind, QString message, QString file)
    : m_kind(kind), m_message(std::move(message)), m_file(std::move(file)), m_what(toString().toStdString()) {}

QString TarnError::toString() const { return QStringLiteral("TarnError: ") + m_message; }

const char *toName(TarnErrorKind kind) {
    switch (kind) {
    case TarnErrorKind::state: return "state";
    case TarnErrorKind::corrupt: return "corrupt";
    case TarnErrorKind::unreadable: return "unreadable";
    case TarnErrorKind::argument: return "argument";
    case TarnErrorKind::unsupported: return "unsupported";
    case TarnErrorKind::io: return "io";
    case TarnErrorKind::locked: return "locked";
    }
    return "unknown";
}

}  // namespace brevlin::tarn
