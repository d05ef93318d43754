// The fake backend's tables: the PostgREST rules the client relies on, over rows in memory, with
// row-level isolation by owner.

#include "tests/support/backend/FakeBackend.h"
#include "tests/support/backend/Migrations.h"

#include <QRegularExpression>
#include <QSet>
#include <QUrl>

namespace brevlin::test {

namespace {

// The tables the REST interface serves, their columns and primary keys, as the backend's
// migrations create them, so that a misspelt name fails here as it would against the real service.
struct TableSchema {
    QSet<QString> columns;
    // Holds several names for a composite key, in the order the SQL lists them.
    QStringList primaryKey;
};
using Schema = std::map<QString, TableSchema>;

// Runs over the SQL twice, first for the "create table" statements and then for the added columns,
// so an "alter table" finds its table wherever it stands in the text.
Schema readSchema() {
    Schema schema;
    const QString sql = backendMigrationsSql();
    static const QRegularExpression create(QStringLiteral(R"(create table public\.(\w+)\s*\(([^;]*?)\)\s*;)"),
                                           QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression like(QStringLiteral(R"(^like public\.(\w+))"));
    static const QRegularExpression addColumn(QStringLiteral(R"(alter table public\.(\w+)\s+add column (\w+))"));
    static const QStringList notColumns = {"primary", "unique", "constraint", "foreign", "check", "exclude",
                                           "references", "default", "not", "on"};
    static const QRegularExpression tableKey(QStringLiteral(R"(^primary key \(([^)]*)\))"));
    for (auto it = create.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        TableSchema &table = schema[m.captured(1)];
        const QString body = m.captured(2).trimmed();
        if (const auto l = like.match(body); l.hasMatch()) {
            // Takes over the columns and key of a table created earlier in the SQL. The lookup may
            // insert into the map while "table" refers into it, which std::map allows because its
            // references stay valid.
            table = schema[l.captured(1)];
            continue;
        }
        // Expects one column to a line, its name as the first word. "id uuid primary key," adds
        // column and key "id", while "primary key (user_id, day)" adds two key columns and no
        // column.
        for (const QString &line : body.split('\n')) {
            const QString trimmed = line.trimmed();
            const QString word = trimmed.section(' ', 0, 0);
            // Must come before the skip below, which drops this line because "primary" is in
            // notColumns.
            if (const auto k = tableKey.match(trimmed); k.hasMatch())
                for (const QString &column : k.captured(1).split(',')) table.primaryKey << column.trimmed();
            // Leaves out blank lines, SQL comments, closing brackets, table constraints and the
            // continuation lines of a column definition.
            if (word.isEmpty() || !word[0].isLetter() || notColumns.contains(word)) continue;
            table.columns.insert(word);
            if (trimmed.contains(QLatin1String(" primary key"))) table.primaryKey << word;
        }
    }
    for (auto it = addColumn.globalMatch(sql); it.hasNext();) {
        const auto m = it.next();
        schema[m.captured(1)].columns.insert(m.captured(2));
    }
    return schema;
}

const Schema &schema() {
    // The migrations are read on first use and then shared by all fakes in the process, so the
    // schema must stay constant. What a test changes, such as policies, lives in the FakeBackend.
    static const Schema s = readSchema();
    return s;
}

HttpReply restJsonReply(int status, const Json &body) {
    // A null body means a reply with no content at all, which is how answer() sends its 204.
    return HttpReply::json(body.is_null() ? QByteArray() : toJsonBytes(body), status);
}

HttpReply pgError(int status, const QString &code, const QString &message, const QString &details = {}) {
    Json body{{"code", toStd(code)}, {"details", details.isEmpty() ? Json(nullptr) : Json(toStd(details))},
              {"hint", nullptr}, {"message", toStd(message)}};
    return restJsonReply(status, body);
}

// A value as PostgREST compares it with filter text.
std::optional<QString> asText(const Json &v) {
    // No text stands for SQL null, which lets matches() and ownerOf() treat a null value and a
    // missing column alike.
    if (v.is_null()) return std::nullopt;
    if (v.is_string()) return fromStd(v.get<std::string>());
    return fromStd(v.dump());
}

// A query-string component as PostgREST reads it: "+" is a space.
QString queryText(QByteArray raw) { return QUrl::fromPercentEncoding(raw.replace('+', ' ')); }

struct Filter {
    QString column;
    QString op;  // eq, neq, in, is
    // One value for eq and neq, any number for in (even none, from "()"), and none for is.
    QStringList values;
    bool negated = false;
};

// PostgREST's list: "(" elements separated by "," ")". An element is either a quoted text
// ("\\" escapes the next character) that a "," or ")" follows, or else everything up to the next
// "," or ")" as written, quotes and parentheses included. "(a,"b,c",x"y)" -> a | b,c | x"y.
// False when the list is malformed.
bool parseInList(const QString &text, QStringList &out) {
    if (!text.startsWith('(')) return false;
    qsizetype i = 1;
    // Returns the position just after the closing quote, or -1 if the element isn't a proper
    // quoted text. It may have filled part of the value by then, so the caller clears it before
    // reading the element as written.
    const auto quoted = [&](qsizetype from, QString &value) -> qsizetype {
        if (from >= text.size() || text[from] != '"') return -1;
        for (qsizetype j = from + 1; j < text.size(); ++j) {
            if (text[j] == '\\' && j + 1 < text.size()) value += text[++j];
            else if (text[j] == '"') return j + 1 < text.size() && (text[j + 1] == ',' || text[j + 1] == ')') ? j + 1 : -1;
            else value += text[j];
        }
        return -1;
    };
    if (text.mid(i).startsWith(')')) return text.size() == 2;  // "()" is the empty list
    while (true) {
        QString value;
        qsizetype next = quoted(i, value);
        if (next < 0) {
            value.clear();
            next = i;
            while (next < text.size() && text[next] != ',' && text[next] != ')') value += text[next++];
            // The text ended without a closing bracket.
            if (next >= text.size()) return false;
        }
        out << value;
        // The bracket must be the last character. In "(a,b)" the "a" ends at 2 and the "b" at 4,
        // which is size - 1, so the list is good. "(a,)" gives "a" and an empty text.
        if (text[next] == ')') return next == text.size() - 1;
        i = next + 1;
    }
}

// "not.in.(a,b)" loses its "not.", then splits at the first dot into "in" and "(a,b)". Later dots
// belong to the operand, so "eq.1.5" compares with "1.5". An unknown operator gives nullopt, which
// handleRest() answers with 400.
std::optional<Filter> parseFilter(const QString &column, const QString &value) {
    Filter f;
    f.column = column;
    QString rest = value;
    if (rest.startsWith("not.")) {
        f.negated = true;
        rest = rest.mid(4);
    }
    const qsizetype dot = rest.indexOf('.');
    if (dot <= 0) return std::nullopt;
    f.op = rest.left(dot);
    const QString operand = rest.mid(dot + 1);
    if (f.op == "eq" || f.op == "neq") {
        f.values << operand;
    } else if (f.op == "in") {
        if (!parseInList(operand, f.values)) return std::nullopt;
    } else if (f.op == "is") {
        if (operand != "null") return std::nullopt;
    } else {
        return std::nullopt;
    }
    return f;
}

bool matches(const Json &row, const Filter &f) {
    const std::string c = toStd(f.column);
    // A null or missing column satisfies none of eq, neq and in, as in SQL, where comparing with
    // null is never true. Only "is" matches it.
    const auto text = row.contains(c) ? asText(row[c]) : std::nullopt;
    bool m = false;
    if (f.op == "eq") m = text && *text == f.values[0];
    else if (f.op == "neq") m = text && *text != f.values[0];
    else if (f.op == "in") m = text && f.values.contains(*text);
    else if (f.op == "is") m = !text;
    return f.negated ? !m : m;
}

struct Order {
    std::string column;
    bool descending = false;
    bool nullsFirst = false;
};

// Numbers compare by value, so 9 comes before 10, where as text "10" would come first. Everything
// else compares as text, which puts timestamps written in one ISO format in time order. The GET
// sort handles nulls before it calls this.
int compareJson(const Json &a, const Json &b) {
    if (a.is_number() && b.is_number()) {
        const double x = a.get<double>(), y = b.get<double>();
        return x < y ? -1 : (x > y ? 1 : 0);
    }
    const QString x = asText(a).value_or(QString()), y = asText(b).value_or(QString());
    return QString::compare(x, y);
}

Json project(const Json &row, const QString &columns) {
    if (columns.trimmed() == "*" || columns.trimmed().isEmpty()) return row;
    Json out = Json::object();
    for (const auto &c : columns.split(',')) {
        const std::string k = toStd(c.trimmed());
        // A column the stored row never received is left out of the answer instead of appearing as
        // null.
        if (row.contains(k)) out[k] = row[k];
    }
    return out;
}

}  // namespace

// Strips what the table doesn't have, notably the id that seedRow() gives every row. A table
// unknown to the migrations keeps its rows whole.
Json FakeBackend::ownColumns(const QString &table, const Json &row) {
    const auto known = schema().find(table);
    if (known == schema().end() || !row.is_object()) return row;
    Json out = Json::object();
    for (const auto &[k, v] : row.items())
        if (known->second.columns.contains(fromStd(k))) out[k] = v;
    return out;
}

// ---- policies ----------------------------------------------------------------------------------

void FakeBackend::setOwnerColumn(const QString &table, const QString &column) { m_policies[table] = Policy{column, {}}; }
// An empty owner column makes every row visible to everyone and makes handleRest() refuse all
// writes, so tests fill such a table through seedRow() or writeRow().
void FakeBackend::setPublicTable(const QString &table) { m_policies[table] = Policy{}; }

FakeBackend::Policy FakeBackend::policy(const QString &table) const {
    const auto it = m_policies.find(table);
    // A table without a set policy is private, owned through user_id. Making it public takes an
    // explicit call.
    return it == m_policies.end() ? Policy{QStringLiteral("user_id"), {}} : it->second;
}

// A key set on the fake comes first, then the one from the migrations, then "id".
QStringList FakeBackend::primaryKey(const QString &table) const {
    if (const auto it = m_primaryKeys.find(table); it != m_primaryKeys.end()) return it->second;
    if (const auto known = schema().find(table); known != schema().end() && !known->second.primaryKey.isEmpty())
        return known->second.primaryKey;
    return {QStringLiteral("id")};
}

// Without an owner table the column holds the user's id itself. With one it holds a parent row's
// id, and the parent's owner counts: a row with list_id "L1" belongs to "u1" if list "L1" has
// user_id "u1". The tables may chain, as long as the chain ends in one owned directly.
std::optional<QString> FakeBackend::ownerOf(const QString &table, const Json &row) const {
    const Policy p = policy(table);
    if (p.ownerColumn.isEmpty()) return std::nullopt;
    const auto value = row.contains(toStd(p.ownerColumn)) ? asText(row[toStd(p.ownerColumn)]) : std::nullopt;
    if (!value || p.ownerTable.isEmpty()) return value;
    const auto parents = m_tables.find(p.ownerTable);
    if (parents == m_tables.end()) return std::nullopt;
    for (const auto &parent : parents->second)
        if (asText(parent.value("id", Json())) == value) return ownerOf(p.ownerTable, parent);
    return std::nullopt;
}

bool FakeBackend::isVisibleTo(const QString &table, const Json &row, const std::optional<QString> &userId) const {
    if (policy(table).ownerColumn.isEmpty()) return true;
    // The test for a user comes first because two empty optionals compare equal: without it, a row
    // with no owner would be visible to a caller who isn't signed in.
    return userId && ownerOf(table, row) == userId;
}

// ---- direct access for tests and handlers ---------------------------------------------------------

// Every row has an id here, the fake's handle on it; a table without that column never answers it.
Json FakeBackend::seedRow(const QString &table, Json row) {
    const auto known = schema().find(table);
    // A timestamp is filled in only if the row lacks it and the table has the column, or the table
    // is unknown to the migrations. Nothing is notified here, so seeding stays silent on realtime
    // channels.
    const auto defaulted = [&](const char *column) {
        return !row.contains(column) && (known == schema().end() || known->second.columns.contains(QLatin1String(column)));
    };
    if (!row.contains("id")) row["id"] = toStd(newId());
    if (defaulted("created_at")) row["created_at"] = toStd(nowIso());
    if (defaulted("updated_at")) row["updated_at"] = toStd(nowIso());
    m_tables[table].push_back(row);
    return row;
}

// Returns the rows as stored, the fake's own ids included and without regard to owners, so a test
// can check what a request really left behind.
Json FakeBackend::rows(const QString &table) const {
    Json out = Json::array();
    if (const auto it = m_tables.find(table); it != m_tables.end())
        for (const auto &r : it->second) out.push_back(r);
    return out;
}

// Acts as a change from elsewhere: no policy or column check, but channels are told. A row whose
// id is already stored is merged into it, keeping the columns it doesn't name, and any other row
// is inserted.
void FakeBackend::writeRow(const QString &table, Json row) {
    auto &list = m_tables[table];
    for (auto &r : list)
        if (row.contains("id") && r.value("id", Json()) == row["id"]) {
            // Copied before the merge overwrites it, since notify() takes the old row's key from
            // here.
            const Json old = r;
            for (const auto &[k, v] : row.items()) r[k] = v;
            notify(table, QStringLiteral("UPDATE"), r, old);
            return;
        }
    const Json stored = seedRow(table, std::move(row));
    notify(table, QStringLiteral("INSERT"), stored, Json::object());
}

void FakeBackend::deleteRows(const QString &table, const std::function<bool(const Json &)> &which) {
    auto &list = m_tables[table];
    std::vector<Json> gone;
    std::erase_if(list, [&](const Json &r) {
        if (!which(r)) return false;
        // Kept as copies because the rows are gone from the table by the time the channels hear of
        // them. Notifying waits until erase_if has finished, so nothing runs on a half-erased
        // list.
        gone.push_back(r);
        return true;
    });
    for (const auto &r : gone) notify(table, QStringLiteral("DELETE"), Json::object(), r);
}

// ---- the REST interface ------------------------------------------------------------------------

HttpReply FakeBackend::handleRest(const HttpRequestSeen &request, const QString &table, const Identity &who) {
    // Any caller who isn't a user has no id from here on: reads then find only public rows, and
    // inserts are refused with 401.
    const std::optional<QString> userId = who.kind == Identity::user ? std::optional(who.userId) : std::nullopt;
    const Policy pol = policy(table);
    const auto known = schema().find(table);
    if (known == schema().end())
        return pgError(404, QStringLiteral("PGRST205"),
                       QStringLiteral("Could not find the table 'public.%1' in the schema cache").arg(table));
    const QSet<QString> &tableColumns = known->second.columns;
    const auto unknownColumn = [&](const QString &column) -> std::optional<HttpReply> {
        if (tableColumns.contains(column)) return std::nullopt;
        return pgError(400, QStringLiteral("42703"), QStringLiteral("column %1.%2 does not exist").arg(table, column));
    };
    const auto unknownBodyColumn = [&](const Json &row) -> std::optional<HttpReply> {
        if (!row.is_object()) return std::nullopt;
        for (const auto &[k, v] : row.items())
            if (!tableColumns.contains(fromStd(k)))
                return pgError(400, QStringLiteral("PGRST204"),
                               QStringLiteral("Could not find the '%1' column of '%2' in the schema cache").arg(fromStd(k), table));
        return std::nullopt;
    };

    // Split on the raw "&" and "=" before decoding, as PostgREST does.
    const QByteArray rawQuery = request.target.contains('?') ? request.target.mid(request.target.indexOf('?') + 1) : QByteArray();
    QString columns = QStringLiteral("*"), onConflict;
    bool selectGiven = false;
    std::vector<Filter> filters;
    std::vector<Order> orders;
    std::optional<int> limit;
    for (const QByteArray &part : rawQuery.split('&')) {
        if (part.isEmpty()) continue;
        const qsizetype eq = part.indexOf('=');
        // A part without "=" or without a name before it refuses the whole request.
        if (eq <= 0) return pgError(400, QStringLiteral("PGRST100"), QStringLiteral("malformed query"));
        // Plus signs become spaces before percent-decoding, so "a%2Bb+c" reads as "a+b c" and an
        // encoded plus survives.
        const QString key = queryText(part.left(eq));
        const QString value = queryText(part.mid(eq + 1));
        if (key == "select") {
            columns = value;
            selectGiven = true;
        } else if (key == "on_conflict") {
            onConflict = value;
        } else if (key == "limit") {
            limit = value.toInt();
        } else if (key == "order") {
            for (const auto &o : value.split(',')) {
                const QStringList bits = o.split('.');
                Order ord{toStd(bits.value(0)), bits.contains("desc"), bits.contains("nullsfirst")};
                // PostgreSQL's default counts null as larger than any value: "day.desc" puts nulls
                // first and "day" puts them last, unless the request says otherwise.
                if (!bits.contains("nullsfirst") && !bits.contains("nullslast")) ord.nullsFirst = ord.descending;
                orders.push_back(ord);
            }
        } else if (key == "columns") {
        } else {
            // Any name not handled above is taken for a column to filter by. "columns" is accepted
            // and has no effect.
            const auto f = parseFilter(key, value);
            if (!f) return pgError(400, QStringLiteral("PGRST100"), QStringLiteral("failed to parse filter (%1)").arg(value));
            filters.push_back(*f);
        }
    }
    // Gathers the columns named in select, filters, order and on_conflict, so that a misspelt one
    // is refused before any row is read or changed.
    QStringList named;
    if (selectGiven && columns.trimmed() != "*")
        for (const auto &c : columns.split(',')) named << c.trimmed();
    for (const auto &f : filters) named << f.column;
    for (const auto &o : orders) named << fromStd(o.column);
    if (!onConflict.isEmpty())
        for (const auto &c : onConflict.split(',')) named << c.trimmed();
    for (const QString &c : named)
        if (auto refusal = unknownColumn(c)) return *refusal;

    const bool single = request.header("Accept").contains("vnd.pgrst.object");
    const QByteArray prefer = request.header("Prefer");
    // A write answers with its rows only if the client asks for them in Prefer.
    const bool returning = request.method == "GET" || prefer.contains("return=representation");

    auto &list = m_tables[table];
    // All filters must hold. Rows of other users simply don't exist for the caller, so a PATCH or
    // DELETE aimed at one changes nothing and reports no error.
    const auto selected = [&](const Json &row) {
        if (!isVisibleTo(table, row, userId)) return false;
        for (const auto &f : filters)
            if (!matches(row, f)) return false;
        return true;
    };
    const auto answer = [&](std::vector<Json> rowsOut, int okStatus) -> HttpReply {
        // Without rows to return, an insert keeps its 201 and the other writes turn into 204.
        if (!returning) return restJsonReply(okStatus == 201 ? 201 : 204, Json());
        Json out = Json::array();
        // The fake's id is stripped before the selection, so "*" shows only columns the real table
        // has.
        for (const auto &r : rowsOut) out.push_back(project(ownColumns(table, r), selectGiven ? columns : QStringLiteral("*")));
        if (single) {
            // A single object needs exactly one row: none and two both give 406, with the number
            // in the details.
            if (out.size() != 1)
                return pgError(406, QStringLiteral("PGRST116"), QStringLiteral("JSON object requested, multiple (or no) rows returned"),
                               QStringLiteral("The result contains %1 rows").arg(out.size()));
            return restJsonReply(okStatus, out[0]);
        }
        return restJsonReply(okStatus, out);
    };
    const auto refuseWrite = [&]() {
        return pgError(userId ? 403 : 401, QStringLiteral("42501"),
                       QStringLiteral("new row violates row-level security policy for table \"%1\"").arg(table));
    };

    if (request.method == "GET") {
        std::vector<Json> out;
        for (const auto &r : list)
            if (selected(r)) out.push_back(r);
        // A stable sort keeps rows that tie in the order they were stored, so results are
        // repeatable even without an order.
        std::stable_sort(out.begin(), out.end(), [&](const Json &a, const Json &b) {
            for (const auto &o : orders) {
                const Json va = a.value(o.column, Json()), vb = b.value(o.column, Json());
                // With exactly one null, the null goes first if nullsFirst. For a null a and
                // nullsFirst this is true == true, so a leads. For a null b and nulls last it is
                // false == false, so a leads again.
                if (va.is_null() != vb.is_null()) return va.is_null() == o.nullsFirst;
                if (va.is_null()) continue;
                const int c = compareJson(va, vb);
                if (c != 0) return o.descending ? c > 0 : c < 0;
            }
            return false;
        });
        // Cuts after sorting, so the limit keeps the first rows of the requested order.
        if (limit && int(out.size()) > *limit) out.resize(size_t(*limit));
        return answer(std::move(out), 200);
    }

    if (pol.ownerColumn.isEmpty()) return refuseWrite();
    // An unreadable body becomes null, which POST and PATCH answer with 400 because it isn't an
    // object. DELETE doesn't look at the body.
    const Json body = parseJson(request.body).value_or(Json());

    if (request.method == "POST") {
        // A single object becomes a list of one, so single and bulk inserts share the loop below.
        Json incoming = body.is_array() ? body : Json::array({body});
        const bool upsert = prefer.contains("resolution=merge-duplicates");
        const QStringList conflict = onConflict.isEmpty() ? QStringList{QStringLiteral("id")} : onConflict.split(',');
        std::vector<Json> written;
        for (Json row : incoming) {
            if (!row.is_object()) return pgError(400, QStringLiteral("PGRST102"), QStringLiteral("invalid body"));
            if (auto refusal = unknownBodyColumn(row)) return *refusal;
            if (!userId) return refuseWrite();
            // Stands in for the column's default, the caller's own id, and must run before the
            // owner check below. A row owned through a parent has no such default and must name
            // its parent.
            if (pol.ownerTable.isEmpty() && !row.contains(toStd(pol.ownerColumn))) row[toStd(pol.ownerColumn)] = toStd(*userId);
            // A row naming another user, or a parent that is missing or belongs to someone else,
            // is refused.
            if (ownerOf(table, row) != userId) return refuseWrite();
            Json *existing = nullptr;
            for (auto &r : list) {
                // Every conflict column must be in the new row and equal. With "user_id,day", a
                // stored (u1, 5) doesn't conflict with a new (u1, 6). A row without an id can't
                // conflict on the default "id".
                bool same = true;
                for (const auto &c : conflict)
                    same = same && row.contains(toStd(c)) && r.value(toStd(c), Json()) == row[toStd(c)];
                if (same) existing = &r;
            }
            if (existing && !upsert)
                return pgError(409, QStringLiteral("23505"), QStringLiteral("duplicate key value violates unique constraint"));
            if (existing) {
                // The new row may name the caller as owner while the stored one belongs to someone
                // else. Without this check, an upsert with a known id would take over that row.
                if (!isVisibleTo(table, *existing, userId)) return refuseWrite();
                const Json old = *existing;
                for (const auto &[k, v] : row.items()) (*existing)[k] = v;
                written.push_back(*existing);
                notify(table, QStringLiteral("UPDATE"), *existing, old);
            } else {
                // The stored copy has the generated id and timestamps, and both the answer and the
                // channels need those.
                const Json stored = seedRow(table, row);
                written.push_back(stored);
                notify(table, QStringLiteral("INSERT"), stored, Json::object());
            }
        }
        return answer(std::move(written), 201);
    }

    if (request.method == "PATCH") {
        if (!body.is_object()) return pgError(400, QStringLiteral("PGRST102"), QStringLiteral("invalid body"));
        if (auto refusal = unknownBodyColumn(body)) return *refusal;
        // A signed-in caller can send the owner column only with their own id, so a row can't be
        // handed to another user.
        if (body.contains(toStd(pol.ownerColumn)) && asText(body[toStd(pol.ownerColumn)]) != userId) return refuseWrite();
        std::vector<Json> written;
        for (auto &r : list) {
            // Tested before the row changes. A row that the patch moves out of the filter is still
            // answered, because it was already collected in written.
            if (!selected(r)) continue;
            const Json old = r;
            for (const auto &[k, v] : body.items()) r[k] = v;
            written.push_back(r);
            notify(table, QStringLiteral("UPDATE"), r, old);
        }
        return answer(std::move(written), 200);
    }

    if (request.method == "DELETE") {
        std::vector<Json> gone;
        // Same order as in deleteRows(): collect and erase first, then notify, then answer with
        // the copies.
        std::erase_if(list, [&](const Json &r) {
            if (!selected(r)) return false;
            gone.push_back(r);
            return true;
        });
        for (const auto &r : gone) notify(table, QStringLiteral("DELETE"), Json::object(), r);
        return answer(std::move(gone), 200);
    }
    return pgError(405, QStringLiteral("PGRST117"), QStringLiteral("unsupported method"));
}

}  // namespace brevlin::test
