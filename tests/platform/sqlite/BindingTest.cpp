/*
 * Checks how Database binds C++ values into SQLite statements and reads them back, using a scratch
 * file whose table column v has no declared type. Each test inserts through executeUpdate with
 * positional ? parameters, then queries through executeQuery and reads columns with ResultSet
 * getters. typeof(v) shows the storage class SQLite kept for each bound Value kind. The cases
 * cover a round trip of every kind, text that must stay alive after the bound values are
 * destroyed, booleans stored as integers, dates that sort by time, and quote-laden text that is
 * bound rather than spliced into the SQL.
 */
#include "platform/sqlite/Database.h"

#include "support/ScratchDirectory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>

using namespace zorvane;

namespace {

// Reads a column back as the kind of value that was written, through the matching getter.
Value readAs(const ResultSet& rows, int column, Value::Kind kind) {
    // A null column reads back as Value() and anything else as a text marker, so a written null
    // matches only a null read.
    switch (kind) {
    case Value::Kind::null: return rows.isNull(column) ? Value() : Value("not null");
    case Value::Kind::integer: return Value(rows.int64(column));
    case Value::Kind::real: return Value(rows.doubleValue(column));
    case Value::Kind::text: return Value(rows.string(column));
    case Value::Kind::blob: return Value(rows.blob(column));
    case Value::Kind::boolean: return Value(rows.boolValue(column));
    case Value::Kind::date: return Value(rows.date(column));
    }
    // Reached only for a Kind outside the listed cases.
    return Value();
}

class Binding : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(db.open()) << db.lastErrorMessage();
        // No declared type, so SQLite stores each value with the kind it was bound with.
        ASSERT_TRUE(db.executeStatements("CREATE TABLE t (id INTEGER PRIMARY KEY, v);"));
    }

    zorvane::testing::ScratchDirectory dir;
    // Declared after dir, and members are built in declaration order, so the directory exists
    // before the database path is taken from it.
    Database db{dir.file("binding.db")};
};

TEST_F(Binding, EveryValueKindRoundTrips) {
    // storedAs is what typeof reports: booleans are expected as integer, dates as real, and an
    // empty optional or nullptr as null.
    const struct {
        Value value;
        const char* storedAs;
    } cases[] = {
        {Value(), "null"},
        {Value(std::optional<std::int64_t>()), "null"},
        {Value(nullptr), "null"},
        {Value(std::numeric_limits<std::int64_t>::min()), "integer"},
        {Value(std::numeric_limits<std::int64_t>::max()), "integer"},
        {Value(0), "integer"},
        {Value(std::optional<int>(-7)), "integer"},
        {Value(3.25), "real"},
        {Value(-1.5e300), "real"},
        {Value(""), "text"},
        {Value("héllo ✓ שלום"), "text"},
        {Value(std::string("a\0b", 3)), "text"},
        {Value(std::optional<std::string>("optional text")), "text"},
        {Value(SharedText("shared ✓ text")), "text"},
        {Value(std::optional<SharedText>(SharedText(std::string(100000, 'x')))), "text"},
        {Value(Blob{}), "blob"},
        {Value(Blob{0x00, 0x01, 0xFF, 0x00}), "blob"},
        {Value(true), "integer"},
        {Value(false), "integer"},
        {Value(Date(0)), "real"},
        {Value(Date(735'000'123.456789)), "real"},
        {Value(Date(-1.5e9)), "real"},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Value& value = cases[i].value;
        // i doubles as the row id, so each case writes its own row and the SELECT finds exactly
        // that row.
        ASSERT_TRUE(db.executeUpdate("INSERT INTO t (id, v) VALUES (?, ?)", {static_cast<int>(i), value}).ok());
        auto rows = db.executeQuery("SELECT v, typeof(v) FROM t WHERE id = ?", {static_cast<int>(i)});
        ASSERT_TRUE(rows.ok()) << rows.error().message;
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->string(1), cases[i].storedAs);
        // readAs picks the getter from the written kind, so a Date stored as real is read through
        // date() and compared as a Date.
        EXPECT_TRUE(readAs(*rows, 0, value.kind()) == value);
        EXPECT_EQ(rows->isNull(0), value.isNull());
        EXPECT_FALSE(rows->next());
    }
}

TEST_F(Binding, SharedTextInAQueryOutlivesTheValuesItWasBoundFrom) {
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (id, v) VALUES (?, ?)", {1, SharedText("kept")}).ok());
    // The query's rows are read after the values it was bound with are gone.
    auto rows = [&] {
        std::string text = "kept";
        // The Value and its SharedText are temporaries of this lambda, gone before rows is
        // stepped, yet the match on "kept" must still find id 1.
        return db.executeQuery("SELECT id FROM t WHERE v = ?", {Value(SharedText(std::move(text)))});
    }();
    ASSERT_TRUE(rows.ok()) << rows.error().message;
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->int64(0), 1);
}

TEST_F(Binding, BooleansAreStoredAsOneAndZero) {
    ASSERT_TRUE(db.executeUpdate("INSERT INTO t (id, v) VALUES (1, ?), (2, ?)", {true, false}).ok());
    auto rows = db.executeQuery("SELECT v FROM t ORDER BY id");
    ASSERT_TRUE(rows.ok());
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->int64(0), 1);
    ASSERT_TRUE(rows->next());
    EXPECT_EQ(rows->int64(0), 0);
}

TEST_F(Binding, DatesSortInTimeOrder) {
    const std::vector<Date> dates = {Date(10.5), Date(-3600), Date(735'000'000), Date(10.25), Date(0),
                                     Date(1e9 + 0.001), Date(-978'307'200)};
    for (std::size_t i = 0; i < dates.size(); ++i)
        ASSERT_TRUE(db.executeUpdate("INSERT INTO t (id, v) VALUES (?, ?)", {static_cast<int>(i), dates[i]}).ok());

    // std::sort on Date gives time order; the ORDER BY v result must match it, which holds when
    // each Date is stored as a real that grows with time.
    std::vector<Date> sorted = dates;
    std::sort(sorted.begin(), sorted.end());
    std::vector<Date> read;
    auto rows = db.executeQuery("SELECT v FROM t ORDER BY v");
    ASSERT_TRUE(rows.ok());
    while (rows->next()) read.push_back(rows->date("v").value());
    EXPECT_EQ(read, sorted);

    // A bound date compares with stored ones, so range queries work.
    auto later = db.executeQuery("SELECT count(*) FROM t WHERE v > ?", {Date(10.25)});
    // Of the stored dates only 10.5, 735000000 and 1e9 + 0.001 exceed 10.25, hence a count of 3.
    ASSERT_TRUE(later.ok() && later->next());
    EXPECT_EQ(later->int32(0), 3);
}

TEST_F(Binding, HostileTextIsStoredVerbatim) {
    const std::string texts[] = {
        "'; DROP TABLE t; --",
        "Robert'); DROP TABLE t;--",
        "\"double\" 'single' `back` \\ %s %d ? ?1 :name @x $y",
        "line\nbreak\ttab",
    };
    for (std::size_t i = 0; i < std::size(texts); ++i)
        ASSERT_TRUE(db.executeUpdate("INSERT INTO t (id, v) VALUES (?, ?)", {static_cast<int>(i), texts[i]}).ok());

    // The first text is bound to ?, and the id >= 0 arm matches every row, so all four come back
    // in id order and each must equal its input.
    auto rows = db.executeQuery("SELECT id, v FROM t WHERE v = ? OR id >= 0 ORDER BY id", {texts[0]});
    ASSERT_TRUE(rows.ok());
    for (const auto& text : texts) {
        ASSERT_TRUE(rows->next());
        EXPECT_EQ(rows->string("v"), text);
    }
    EXPECT_FALSE(rows->next());
    // The table still exists, so none of the stored text ran as SQL.
    auto tables = db.executeQuery("SELECT count(*) FROM sqlite_master WHERE name = 't'");
    ASSERT_TRUE(tables.ok() && tables->next());
    EXPECT_EQ(tables->int32(0), 1);
}

} // namespace
