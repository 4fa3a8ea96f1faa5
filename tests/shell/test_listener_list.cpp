/*
 * Checks TListenerList by registering probes that append their name to a shared trace when called.
 * The first test runs a table of cases in which a listener removes, adds or throws during a notify
 * pass. Each case runs two passes in a row and compares both traces, then searches the log file
 * for the expected exception lines. The second test filters calls and removals by an int tag. The
 * third notifies from two threads while a third thread keeps adding and removing one listener.
 */
#include "ListenerList.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <stdexcept>
#include <thread>

namespace {

// Writes its name into a shared trace when called, then runs `onCall`.
struct TProbe
{
    QString name;
    // Must point to a live list before called() runs, because called() dereferences it without a
    // check.
    QStringList* trace = nullptr;
    std::function<void()> onCall;

    void called()
    {
        trace->append(name);
        if (onCall)
            onCall();
    }
};

using TProbeList = TListenerList<TProbe>;

// The first argument of notify; the expected log lines in the cases begin with this text, followed
// by the exception's message or "unknown exception".
const QString kPrefix = QStringLiteral("Exception TTestNotifier notify: ");

// Returns an empty array when the file cannot be opened, so the log checks then fail instead of
// crashing.
QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

TEST(ListenerList, ListenersThatChangeTheListOrThrowDuringAPass)
{
    // Probes a, b, c are registered in that order; d is a spare one a case may add.
    struct TCase
    {
        const char* name;
        ENotifyOrder order;
        EAfterThrow afterThrow;
        // Sets an onCall on some probe; the closure captures the list by reference and the probe
        // array by pointer, which stay alive for both passes of the case.
        std::function<void(TProbeList&, TProbe* p)> arrange;
        // Names in call order, joined by single spaces, as pass() returns them.
        const char* firstPass;
        const char* secondPass;
        // Matched as " E " + this + "\r\n", so it must be the whole message of an error line.
        const char* logLine; // expected in the log, or null
    };
    const auto first = ENotifyOrder::FirstRegisteredFirst;
    const auto last = ENotifyOrder::LastRegisteredFirst;
    const auto goOn = EAfterThrow::CallTheRest;
    const TCase cases[] = {
        {"a removes itself", first, goOn,
         [](TProbeList& l, TProbe* p) { p[0].onCall = [&l, p] { l.remove(&p[0]); }; }, "a b c", "b c",
         nullptr},
        {"a removes b", first, goOn,
         [](TProbeList& l, TProbe* p) { p[0].onCall = [&l, p] { l.remove(&p[1]); }; }, "a c", "a c", nullptr},
        {"b removes a, already called", first, goOn,
         [](TProbeList& l, TProbe* p) { p[1].onCall = [&l, p] { l.remove(&p[0]); }; }, "a b c", "b c",
         nullptr},
        {"a adds d", first, goOn,
         [](TProbeList& l, TProbe* p) {
             // The first pass "a b c" shows that d, added during the pass, is not called until the
             // next one, where it comes after c.
             p[0].onCall = [&l, p] {
                 p[0].onCall = nullptr;
                 l.add(&p[3]);
             };
         },
         "a b c", "a b c d", nullptr},
        {"a removes b and adds it again", first, goOn,
         [](TProbeList& l, TProbe* p) {
             // The first pass "a c" shows that the re-added b is not called in the same pass; in
             // the second pass it comes last, as a new registration.
             p[0].onCall = [&l, p] {
                 p[0].onCall = nullptr;
                 l.remove(&p[1]);
                 l.add(&p[1]);
             };
         },
         "a c", "a c b", nullptr},
        {"last first: c removes itself", last, goOn,
         [](TProbeList& l, TProbe* p) { p[2].onCall = [&l, p] { l.remove(&p[2]); }; }, "c b a", "b a",
         nullptr},
        {"last first: c removes b", last, goOn,
         [](TProbeList& l, TProbe* p) { p[2].onCall = [&l, p] { l.remove(&p[1]); }; }, "c a", "c a", nullptr},
        {"b throws", first, goOn,
         [](TProbeList&, TProbe* p) { p[1].onCall = [] { throw std::runtime_error("b failed"); }; }, "a b c",
         "a b c", "Exception TTestNotifier notify: b failed"},
        {"b throws something else", first, goOn,
         [](TProbeList&, TProbe* p) { p[1].onCall = [] { throw 42; }; }, "a b c", "a b c",
         "Exception TTestNotifier notify: unknown exception"},
        {"b throws, the rest skipped", first, EAfterThrow::SkipTheRest,
         [](TProbeList&, TProbe* p) { p[1].onCall = [] { throw std::runtime_error("b stops"); }; }, "a b",
         "a b", "Exception TTestNotifier notify: b stops"},
    };

    // The log is opened once for all cases, so every exception line lands in the same file.
    QTemporaryDir logDir;
    TLogger::openInFolder(logDir.path());
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList trace;
        // d is only registered if the case's arrange adds it.
        TProbe probes[4];
        const char* names[] = {"a", "b", "c", "d"};
        // Each probe gets its name and the shared trace, with no onCall until arrange sets one.
        for (int i = 0; i < 4; ++i)
            probes[i] = {QString::fromLatin1(names[i]), &trace, {}};
        TProbeList list;
        for (int i = 0; i < 3; ++i)
            list.add(&probes[i]);
        // Runs after registration, so that the closures act on a list that already holds a, b and
        // c.
        c.arrange(list, probes);

        const auto pass = [&] {
            trace.clear();
            // With CallTheRest, c is still called after b throws; with SkipTheRest, the pass stops
            // after b and gives "a b".
            list.notify(
                kPrefix, [](TProbe* p) { p->called(); }, c.order, c.afterThrow);
            return trace.join(QLatin1Char(' ')).toStdString();
        };
        EXPECT_EQ(pass(), c.firstPass);
        EXPECT_EQ(pass(), c.secondPass);
    }
    // The path is taken before close, because logFilePath() is empty once the log is closed.
    const QString path = TLogger::logFilePath();
    TLogger::close();
    const QByteArray log = readAll(path);
    for (const TCase& c : cases) {
        if (c.logLine) {
            EXPECT_TRUE(log.contains(QByteArray(" E ") + c.logLine + "\r\n")) << c.logLine;
        }
    }
}

TEST(ListenerList, TagsChooseWhoIsCalledAndWhatIsRemoved)
{
    QStringList trace;
    TProbe a{QStringLiteral("a"), &trace, {}};
    TProbe b{QStringLiteral("b"), &trace, {}};
    // a is registered twice, under tags 1 and 2, and each entry is called on its own.
    TListenerList<TProbe, int> list;
    list.add(&a, 1);
    list.add(&b, 2);
    list.add(&a, 2);
    const auto passFor = [&](int tag) {
        trace.clear();
        // For tag 2 the entries are (b, 2) and then (a, 2) in registration order, which gives "b
        // a".
        list.notifyMatching([tag](int t) { return t == tag; }, kPrefix, [](TProbe* p) { p->called(); });
        return trace.join(QLatin1Char(' ')).toStdString();
    };
    EXPECT_EQ(passFor(2), "b a");
    // Only a's tag-2 entry matches, so a stays registered under tag 1.
    list.removeIf([](TProbe* p, int t) { return p->name == QLatin1String("a") && t == 2; });
    EXPECT_EQ(passFor(2), "b");
    EXPECT_EQ(passFor(1), "a");
    list.remove(&a);
    // After a's last entry is removed, only b's entry is left.
    EXPECT_EQ(list.count(), 1);
}

// Two threads notify while a third registers and removes a listener over and over: every
// listener that stays registered hears every pass of both threads exactly once.
TEST(ListenerList, PassesFromTwoThreads)
{
    struct TCounter
    {
        // Atomic because both notifier threads increment the same counters.
        std::atomic<int> calls{0};
    };
    TCounter steady[3];
    TCounter coming;
    TListenerList<TCounter> list;
    for (auto& c : steady)
        list.add(&c);

    constexpr int kPasses = 2000;
    // Cleared only after both notifiers have joined, so the churn runs for the whole time the
    // passes run.
    std::atomic<bool> notifying{true};
    const auto notifier = [&] {
        for (int i = 0; i < kPasses; ++i)
            list.notify(kPrefix, [](TCounter* c) { ++c->calls; });
    };
    std::thread churn([&] {
        while (notifying) {
            list.add(&coming);
            list.remove(&coming);
        }
    });
    std::thread one(notifier);
    std::thread two(notifier);
    one.join();
    two.join();
    notifying = false;
    churn.join();
    for (const auto& c : steady)
        EXPECT_EQ(c.calls.load(), 2 * kPasses);
    // The coming listener may be called in any number of passes, from none up to one per pass.
    EXPECT_LE(coming.calls.load(), 2 * kPasses);
    // churn always removes coming after adding it, so only the three steady counters remain.
    EXPECT_EQ(list.count(), 3);
}

} // namespace
