// SPDX-License-Identifier: MIT
// What PostgreSQL does that SQLite cannot: break off, refuse, wait, and plan by the rows that there are.
#include "core/Files.h"
#include "store/Changes.h"
#include "store/Groups.h"
#include "store/Locks.h"
#include "store/People.h"
#include "store/postgresql/PostgresqlEngine.h"
#include "store/postgresql/PostgresqlSchema.h"

#include "KinloomdProcess.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <csignal>
#include <future>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <mutex>
#include <netinet/in.h>
#include <string_view>
#include <sys/socket.h>
#include <system_error>
#include <thread>

namespace {

using namespace kinloomd;
using kinloomd_test::databaseOf;
using kinloomd_test::TemporaryFolder;
using ::testing::HasSubstr;

class Postgresql : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!kinloomd_test::onPostgresql())
            GTEST_SKIP() << "there is no server";
        m_address = databaseOf(m_folder.path());
        m_database = std::make_unique<Database>(m_address);
    }

    Id newPerson(const std::string& name)
    {
        return m_database->change([&](DatabaseConnection& connection) { return addPerson(connection, name, "").id; });
    }

    /// Ends all connections to the database but the one that asks.
    static void cutOthers(DatabaseConnection& connection)
    {
        connection.execute(
            "SELECT pg_terminate_backend(pid, 5000) FROM pg_stat_activity WHERE datname = current_database() AND pid <> "
            "pg_backend_pid()");
    }

    TemporaryFolder m_folder;
    std::string m_address;
    std::unique_ptr<Database> m_database;
};

TEST_F(Postgresql, IsMadeOnceByManyThatStartAtOnce)
{
    const std::string address = databaseOf(m_folder / "another");
    PostgresqlConnection(address).execute("DROP SCHEMA public CASCADE; CREATE SCHEMA public");
    constexpr std::size_t MANY = 6;
    std::vector<std::future<void>> starts;
    starts.reserve(MANY);
    for (std::size_t i = 0; i < MANY; ++i)
        starts.push_back(std::async(std::launch::async, [&] { const Database database(address); }));
    for (std::future<void>& start : starts)
        EXPECT_NO_THROW(start.get());
    Database database(address);
    EXPECT_EQ(database.read()->execute("SELECT version FROM schema_version"),
              TextRows{{std::to_string(versionOf(postgresqlSteps()))}});
}

TEST_F(Postgresql, IsReachedAgainWhenItHasCutAllConnections)
{
    const Id anna = newPerson("Anna");
    PostgresqlConnection other(m_address);
    cutOthers(other);
    EXPECT_EQ(findPerson(m_database->read(), anna)->name, "Anna") << "the idle connection is found out";
    cutOthers(other);
    EXPECT_NE(newPerson("Ben"), anna);
}

TEST_F(Postgresql, RepeatsAChangeWhoseConnectionWasLost)
{
    PostgresqlConnection other(m_address);
    int attempts = 0;
    const Id anna = m_database->change([&](DatabaseConnection& connection) {
        const Id id = addPerson(connection, "Anna", "").id;
        if (++attempts == 1)
            cutOthers(other);
        addDevice(connection, id, "annas", "app", "token");
        return id;
    });
    EXPECT_EQ(attempts, 2);
    EXPECT_EQ(findDevice(m_database->read(), "annas")->person.id, anna);
    EXPECT_EQ(findPeopleByName(m_database->read(), "Anna").size(), 1U);
}

TEST_F(Postgresql, DoesNotRepeatACommitThatWasNotAnswered)
{
    PostgresqlConnection other(m_address);
    const auto connection = m_database->write();
    Transaction transaction(connection);
    addPerson(connection, "Anna", "");
    cutOthers(other);
    try {
        transaction.commit();
        FAIL() << "there is nobody who could answer";
    } catch (const TransactionUndone& error) {
        FAIL() << error.what() << ": nobody knows that";
    } catch (const DatabaseUnavailable& error) {
        EXPECT_TRUE(error.mayBeDone());
    }
}

TEST_F(Postgresql, EndsTheWaitOfThoseWhoWaitForEachOther)
{
    const Id anna = newPerson("Anna");
    const Id ben = newPerson("Ben");
    std::mutex mutex;
    std::condition_variable bothHold;
    int holding = 0;
    std::atomic<int> attempts = 0;
    const auto rename = [&](Id first, Id second) {
        m_database->change([&](DatabaseConnection& connection) {
            ++attempts;
            lockPerson(connection, first);
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++holding;
                bothHold.notify_all();
                bothHold.wait(lock, [&] { return holding >= 2; });
            }
            lockPerson(connection, second);
            renamePerson(connection, second, "renamed");
        });
    };
    auto one = std::async(std::launch::async, [&] { rename(anna, ben); });
    auto two = std::async(std::launch::async, [&] { rename(ben, anna); });
    EXPECT_NO_THROW(one.get());
    EXPECT_NO_THROW(two.get());
    EXPECT_GE(attempts, 3) << "one of them was done anew, and perhaps met the other one again";
    EXPECT_EQ(findPeopleByName(m_database->read(), "renamed").size(), 2U);
}

TEST_F(Postgresql, SaysThatItIsAwayAndComesBack)
{
    kinloomd_test::setReachable(m_folder.path(), false);
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i)
        EXPECT_THROW(m_database->read(), DatabaseUnavailable);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2)) << "nobody waits for what is away";
    kinloomd_test::setReachable(m_folder.path(), true);
    bool back = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!back && std::chrono::steady_clock::now() < end) {
        try {
            m_database->read();
            back = true;
        } catch (const DatabaseUnavailable&) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50)); // until it is tried again
        }
    }
    EXPECT_TRUE(back);
}

TEST_F(Postgresql, MakesReadersWaitWhenAllConnectionsAreLent)
{
    constexpr int MOST = 16;
    std::vector<std::unique_ptr<Database::Lease>> leases;
    leases.reserve(MOST);
    for (int i = 0; i < MOST; ++i)
        leases.push_back(std::make_unique<Database::Lease>(*m_database, DatabaseConnection::Purpose::READ));
    auto waiting = std::async(std::launch::async, [this] { findPerson(m_database->read(), 1); });
    leases.pop_back();
    EXPECT_NO_THROW(waiting.get());
}

TEST_F(Postgresql, IsNotWaitedForToUndoWhatIsUndoneAnyway)
{
    PostgresqlConnection connection(m_address);
    connection.begin(DatabaseConnection::Purpose::READ);
    const auto server = static_cast<pid_t>(std::stol(connection.execute("SELECT pg_backend_pid()").front().front()));
    ASSERT_EQ(::kill(server, SIGSTOP), 0);
    const auto begin = std::chrono::steady_clock::now();
    connection.rollback();
    const auto took = std::chrono::steady_clock::now() - begin;
    ::kill(server, SIGCONT);
    EXPECT_LT(took, std::chrono::seconds(10)) << "less than a statement may take";
    EXPECT_FALSE(connection.isUsable()) << "it is given up";
}

TEST_F(Postgresql, ShowsASnapshotAsItWas)
{
    const Id anna = newPerson("Anna");
    const auto connection = m_database->read();
    const Snapshot snapshot(connection);
    EXPECT_EQ(findPerson(connection, anna)->name, "Anna");
    m_database->change([&](DatabaseConnection& other) { renamePerson(other, anna, "Annika"); });
    EXPECT_EQ(findPerson(connection, anna)->name, "Anna");
}

TEST_F(Postgresql, TellsOfChangesWhoseCommitsCross)
{
    const Id anna = newPerson("Anna");
    const Id group = m_database->change([&](DatabaseConnection& connection) { return addGroup(connection, "Family", "", anna); });
    PostgresqlConnection early(m_address);
    PostgresqlConnection late(m_address);
    const auto reading = m_database->read();
    ChangeReader reader(m_database->longestChange(), 0);
    Transaction first(late);
    addChange(late, {0, ChangeKind::CONTENT, group, 1, 0});
    Transaction second(early);
    addChange(early, {0, ChangeKind::CONTENT, group, 2, 0});
    second.commit();
    auto news = reader.read(reading, anna, 10);
    ASSERT_EQ(news.size(), 1U);
    EXPECT_EQ(news.front().content, 2);
    first.commit();
    news = reader.read(reading, anna, 10);
    ASSERT_EQ(news.size(), 1U);
    EXPECT_EQ(news.front().content, 1);
    EXPECT_TRUE(reader.read(reading, anna, 10).empty());
}

/// Lets one client in as PostgreSQL does, and says nothing more until the client goes.
class SilentServer {
public:
    SilentServer() : m_listener(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0))
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        auto* const where = reinterpret_cast<sockaddr*>(&address);
        if (::bind(m_listener.get(), where, size) != 0 || ::listen(m_listener.get(), 1) != 0 ||
            ::getsockname(m_listener.get(), where, &size) != 0)
            throw std::system_error(errno, std::generic_category(), "listen");
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { serve(); });
    }
    ~SilentServer()
    {
        ::shutdown(m_listener.get(), SHUT_RDWR);
        m_thread.join();
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    std::string address() const
    {
        return "postgresql://anna@127.0.0.1:" + std::to_string(m_port) + "/kinloom?sslmode=disable&gssencmode=disable";
    }
    /// What it was asked for after it had let the client in.
    std::size_t askedBytes() const { return m_asked; }

private:
    void serve()
    {
        constexpr std::string_view COME_IN("R\0\0\0\x08\0\0\0\0Z\0\0\0\x05I", 15); // it is who it says; ready for a query
        const UniqueFd client(::accept4(m_listener.get(), nullptr, nullptr, SOCK_CLOEXEC));
        std::array<char, 4096> bytes{};
        if (!client || ::recv(client.get(), bytes.data(), bytes.size(), 0) <= 0 ||
            ::send(client.get(), COME_IN.data(), COME_IN.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(COME_IN.size()))
            return;
        for (ssize_t count = 1; count > 0; m_asked += static_cast<std::size_t>(std::max<ssize_t>(count, 0)))
            count = ::recv(client.get(), bytes.data(), bytes.size(), 0);
    }

    UniqueFd m_listener;
    std::uint16_t m_port = 0;
    std::atomic<std::size_t> m_asked{0};
    std::thread m_thread;
};

TEST(PostgresqlThatStandsStill, IsWaitedForNoLongerThanAStatementMayTake)
{
    const SilentServer server;
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_THROW(PostgresqlConnection(server.address()), DatabaseUnavailable);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(30)) << "not as long as a report";
    EXPECT_GT(server.askedBytes(), 0U) << "it was let in";
}

TEST_F(Postgresql, KnowsAPasswordInItsAddress)
{
    EXPECT_TRUE(holdsPassword("postgresql://anna:secret@db.example/kinloom"));
    EXPECT_TRUE(holdsPassword("postgresql://db.example/kinloom?password=secret"));
    EXPECT_FALSE(holdsPassword("postgresql://anna@db.example/kinloom"));
}

// Enough rows of every kind that to look at all of them would be a mistake.
constexpr const char* MANY_ROWS = R"sql(
INSERT INTO entity (kind) SELECT 1 FROM generate_series(1, 100000);
INSERT INTO person (id, name, phone, created) SELECT i, 'person ' || i, '', i FROM generate_series(1, 10000) i;
INSERT INTO device (person_id, duid, app_id, token_hash, created) SELECT i, 'duid ' || i, 'a', 't', i FROM generate_series(1, 10000) i;
INSERT INTO family (id, name, description, master_id, created)
    SELECT 10000 + i, 'group ' || i, '', i, i FROM generate_series(1, 10000) i;
INSERT INTO member (person_id, group_id, name_key, created, used)
    SELECT 1 + (i * 7 + j) % 10000, 10000 + i, 'group ' || i, i, i FROM generate_series(1, 10000) i, generate_series(0, 4) j;
INSERT INTO content (id, group_id, creator_id, state, type, reserved, description, created, uploaded, digest, device_id, thumbnails)
    SELECT 20000 + i, 10001 + i % 10000, 1 + i % 10000, CASE WHEN i % 50 = 0 THEN 0 WHEN i % 50 = 1 THEN 3 ELSE 1 END, 1, i, 'text', i,
        i, 'digest ' || i, 1 + i % 10000, CASE WHEN i % 100 = 7 THEN 0 ELSE 1 END FROM generate_series(1, 50000) i;
INSERT INTO comment (id, content_id, author_id, text, created)
    SELECT 70000 + i, 20001 + i, 1 + i % 10000, 'text', i FROM generate_series(1, 20000) i;
INSERT INTO event (id, content_id, member_id, title, type, description, starts, ends, created)
    SELECT 90000 + i, 20001 + i, 1 + i % 10000, '', '', '', i, i, i FROM generate_series(1, 10000) i;
INSERT INTO trash (kind, thing_id, group_id, content_id, by_id, at)
    SELECT 3, 20000 + i, 10001 + i % 10000, 20000 + i, 1 + i % 10000, i FROM generate_series(1, 10000) i;
INSERT INTO set_aside (trash_id, person_id, group_id, name_key, created, used)
    SELECT i, i, 10000 + i, 'x', i, i FROM generate_series(1, 10000) i;
INSERT INTO session (person_id, key_hash, name, address, created, used)
    SELECT i, 'key ' || i, '', '', i, i FROM generate_series(1, 10000) i;
INSERT INTO invitation (key_hash, name, person_id, group_id, inviter_id, expires)
    SELECT 'key ' || i, '', i, 10000 + i, i, i FROM generate_series(1, 10000) i;
INSERT INTO pairing (key_hash, user_code, name, address, network, expires, pause)
    SELECT 'key ' || i, 'code ' || i, '', '', 'network ' || i, i, 1 FROM generate_series(1, 10000) i;
INSERT INTO guess (network, person_id, at) SELECT 'network ' || i, i, i FROM generate_series(1, 10000) i;
INSERT INTO change (kind, group_id, content_id, comment_id, at)
    SELECT 1, 10001 + i % 10000, 1, 0, i FROM generate_series(1, 20000) i;
INSERT INTO signer (address, duid, at) SELECT 'address ' || i, 'duid ' || i, i FROM generate_series(1, 10000) i;
INSERT INTO setting (name, value) SELECT 'setting ' || i, '' FROM generate_series(1, 10000) i;
ANALYZE;
SET plan_cache_mode = force_generic_plan;
)sql";

/// How many parameters a statement has.
int parametersOf(const std::string& text)
{
    int most = 0;
    for (auto sign = text.find('$'); sign != std::string::npos; sign = text.find('$', sign + 1))
        most = std::max(most, std::stoi(text.substr(sign + 1)));
    return most;
}

std::string repeated(const char* word, int times)
{
    std::string list;
    for (int i = 0; i < times; ++i)
        list += (i == 0 ? "(" : ", ") + std::string(word);
    return list.empty() ? list : list + ")";
}

TEST_F(Postgresql, FindsTheRowsOfEachStatementThroughAnIndex)
{
    PostgresqlConnection connection(m_address);
    connection.execute(MANY_ROWS);
    for (std::size_t i = 0; i < static_cast<std::size_t>(Sql::COUNT); ++i) {
        const auto sql = static_cast<Sql>(i);
        const std::string text = postgresqlTextOf(sql);
        const int parameters = parametersOf(text);
        const std::string name = "plan_" + std::to_string(i);
        try {
            connection.execute("PREPARE " + name + " AS " + text);
        } catch (const DatabaseError&) {
            // Where nothing tells what a parameter is, it is a number.
            connection.execute("PREPARE " + name + repeated("bigint", parameters) + " AS " + text);
        }
        for (const auto& row : connection.execute("EXPLAIN EXECUTE " + name + repeated("NULL", parameters))) {
            if (!entryOf(sql).wholeTable) {
                EXPECT_THAT(row.at(0), Not(HasSubstr("Seq Scan"))) << text;
            }
        }
    }
}

} // namespace
