#pragma once
// One request against a table of the backend's REST interface ("/rest/v1/<table>", PostgREST
// rules), built as a value:
//
//   TableQuery::from("favorites").select().eq("user_id", uid).eq("account_id", id)
//       .order("created_at", SortDirection::descending).limit(200)
//   TableQuery::from("continue_watching").upsert(row, "user_id,account_id,stream_type,stream_id")
//       .select().single()
//
// Every column name and filter value is percent-encoded as a whole, and the values of an "in"
// list are also double-quoted with backslash escapes, so no text (an id holding ",", "(", ")",
// quotes, "&" or "=") can add a filter, end a list early or change which rows are touched.
//
// Answers: a JSON array of rows; one object with single() (the request fails unless exactly one
// row matches, PostgREST code "PGRST116"); null for a write without select().

#include "app/core/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

namespace brevlin {

enum class TableOperation { select, insert, upsert, update, remove };
enum class SortDirection { ascending, descending };

class TableQuery {
public:
    static TableQuery from(QString table);

    // For a read: the columns to read ("*" by default). For a write: return the written rows.
    TableQuery select(QString columns = QStringLiteral("*")) const;
    TableQuery insert(Json rows) const;
    // Inserts, or merges the sent columns into the row with the same values in `onConflict`
    // (a comma-separated column list).
    TableQuery upsert(Json rows, QString onConflict) const;
    TableQuery update(Json values) const;
    TableQuery remove() const;

    TableQuery eq(QString column, QString value) const;
    TableQuery in(QString column, QStringList values) const;
    TableQuery isNull(QString column) const;
    // Orders by the column; nulls come last unless nullsFirst (PostgREST's default for
    // descending is nulls first, so the choice is always sent).
    TableQuery order(QString column, SortDirection direction = SortDirection::ascending, bool nullsFirst = false) const;
    TableQuery limit(int count) const;
    TableQuery single() const;

    const QString &table() const { return m_table; }
    TableOperation operation() const { return m_operation; }
    bool isSingle() const { return m_single; }
    bool returnsRows() const { return m_operation == TableOperation::select || m_returning; }

    // The wire form.
    QByteArray httpMethod() const;
    QString path() const;               // "/rest/v1/<table>"
    QString encodedQuery() const;       // already percent-encoded
    QList<std::pair<QByteArray, QByteArray>> headers() const;  // Prefer, Accept
    QByteArray body() const;            // empty for reads and deletes

    // Encodes one filter value the way it is sent: percent-encoding of "eq." + value, or of the
    // quoted "in.(...)" list. Public for the tests of the encoding.
    static QString encodeEq(const QString &value);
    static QString encodeIn(const QStringList &values);

private:
    struct Filter {
        QString column;
        QString encodedValue;
    };
    QString m_table;
    TableOperation m_operation = TableOperation::select;
    QString m_columns = QStringLiteral("*");
    bool m_returning = false;
    std::optional<Json> m_body;
    QString m_onConflict;
    QList<Filter> m_filters;
    QStringList m_order;
    std::optional<int> m_limit;
    bool m_single = false;
};

}  // namespace brevlin
