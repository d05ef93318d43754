/*
 * Describes one PostgREST request as a value and renders it as method, path, query string, headers
 * and body. Each builder step copies the query and changes the copy, so a partly built query can
 * be kept and extended in different ways. Filter values are escaped when they are added and column
 * names when the query string is put together. SupabaseClient::query() reads the finished parts.
 */
#include "platform/backend/TableQuery.h"

#include <QUrl>

namespace brevlin {

namespace {

// Everything but the unreserved characters is escaped, so "&", "=", "," and "(" stay data.
using QueryHeader = std::pair<QByteArray, QByteArray>;

QString queryPct(const QString &text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); }

QString quoteListItem(const QString &value) {
    QString out = value;
    out.replace('\\', QStringLiteral("\\\\"));
    out.replace('"', QStringLiteral("\\\""));
    return '"' + out + '"';
}

}  // namespace

TableQuery TableQuery::from(QString table) {
    TableQuery q;
    q.m_table = std::move(table);
    return q;
}

// After a write this also asks for the changed rows, so the order of calls matters:
// insert(r).select("id") sets m_returning, while select("id").insert(r) just sets the columns.
TableQuery TableQuery::select(QString columns) const {
    TableQuery q = *this;
    q.m_columns = std::move(columns);
    if (q.m_operation != TableOperation::select) q.m_returning = true;
    return q;
}

TableQuery TableQuery::insert(Json rows) const {
    TableQuery q = *this;
    q.m_operation = TableOperation::insert;
    q.m_body = std::move(rows);
    return q;
}

// Differs from insert() in the Prefer header and in on_conflict, which names the columns that
// identify an existing row; an empty onConflict leaves that parameter out.
TableQuery TableQuery::upsert(Json rows, QString onConflict) const {
    TableQuery q = *this;
    q.m_operation = TableOperation::upsert;
    q.m_body = std::move(rows);
    q.m_onConflict = std::move(onConflict);
    return q;
}

// The filters alone decide which rows are changed, here and in remove(); without one the request
// addresses the whole table.
TableQuery TableQuery::update(Json values) const {
    TableQuery q = *this;
    q.m_operation = TableOperation::update;
    q.m_body = std::move(values);
    return q;
}

TableQuery TableQuery::remove() const {
    TableQuery q = *this;
    q.m_operation = TableOperation::remove;
    return q;
}

QString TableQuery::encodeEq(const QString &value) { return queryPct(QStringLiteral("eq.") + value); }

// The whole expression is escaped after quoting. An empty list gives "in.()".
QString TableQuery::encodeIn(const QStringList &values) {
    QStringList quoted;
    quoted.reserve(values.size());
    for (const auto &v : values) quoted << quoteListItem(v);
    return queryPct(QStringLiteral("in.(") + quoted.join(',') + ')');
}

TableQuery TableQuery::eq(QString column, QString value) const {
    TableQuery q = *this;
    // The value is stored already encoded: "a&b" is kept as "eq.a%26b". Filters accumulate and the
    // server combines them with "and".
    q.m_filters.append({std::move(column), encodeEq(value)});
    return q;
}

TableQuery TableQuery::in(QString column, QStringList values) const {
    TableQuery q = *this;
    q.m_filters.append({std::move(column), encodeIn(values)});
    return q;
}

TableQuery TableQuery::isNull(QString column) const {
    TableQuery q = *this;
    // Needs no escaping, as it consists of unreserved characters.
    q.m_filters.append({std::move(column), QStringLiteral("is.null")});
    return q;
}

// Repeated calls add further sort keys, the first being the most significant. A descending
// "created" with nulls last becomes "created.desc.nullslast".
TableQuery TableQuery::order(QString column, SortDirection direction, bool nullsFirst) const {
    TableQuery q = *this;
    q.m_order << column + (direction == SortDirection::descending ? QStringLiteral(".desc") : QStringLiteral(".asc")) +
                     (nullsFirst ? QStringLiteral(".nullsfirst") : QStringLiteral(".nullslast"));
    return q;
}

TableQuery TableQuery::limit(int count) const {
    TableQuery q = *this;
    q.m_limit = count;
    return q;
}

// Asks for one bare object instead of a list. The server refuses the request when the result is
// not exactly one row.
TableQuery TableQuery::single() const {
    TableQuery q = *this;
    q.m_single = true;
    return q;
}

QByteArray TableQuery::httpMethod() const {
    switch (m_operation) {
    case TableOperation::select: return "GET";
    case TableOperation::insert:
    case TableOperation::upsert: return "POST";
    case TableOperation::update: return "PATCH";
    case TableOperation::remove: return "DELETE";
    }
    return "GET";
}

QString TableQuery::path() const { return QStringLiteral("/rest/v1/") + queryPct(m_table); }

// Joins the parts that apply: selecting "id" with eq("a", "1") and limit(5) gives
// "select=id&a=eq.1&limit=5". The filter value is appended as stored, since encoding it again
// would turn its "%" into "%25". A limit of 0 is sent too, because the test is for presence and
// not for the number.
QString TableQuery::encodedQuery() const {
    QStringList parts;
    if (returnsRows()) parts << QStringLiteral("select=") + queryPct(m_columns);
    if (m_operation == TableOperation::upsert && !m_onConflict.isEmpty())
        parts << QStringLiteral("on_conflict=") + queryPct(m_onConflict);
    for (const auto &f : m_filters) parts << queryPct(f.column) + '=' + f.encodedValue;
    if (!m_order.isEmpty()) parts << QStringLiteral("order=") + queryPct(m_order.join(','));
    if (m_limit) parts << QStringLiteral("limit=") + QString::number(*m_limit);
    return parts.join('&');
}

QList<std::pair<QByteArray, QByteArray>> TableQuery::headers() const {
    QList<std::pair<QByteArray, QByteArray>> h;
    h.append(QueryHeader("Accept", m_single ? "application/vnd.pgrst.object+json" : "application/json"));
    if (m_operation != TableOperation::select) {
        QByteArray prefer = m_returning ? "return=representation" : "return=minimal";
        // Merging is what makes this POST an upsert; without it a duplicate key would be an error.
        // The result reads "resolution=merge-duplicates,return=minimal" when no rows are wanted.
        if (m_operation == TableOperation::upsert) prefer = "resolution=merge-duplicates," + prefer;
        h.append(QueryHeader("Prefer", prefer));
    }
    if (m_body) h.append(QueryHeader("Content-Type", "application/json"));
    return h;
}

// Empty bytes mean that there is no body, which SupabaseClient::query() tests for before parsing
// it.
QByteArray TableQuery::body() const { return m_body ? toJsonBytes(*m_body) : QByteArray(); }

}  // namespace brevlin
