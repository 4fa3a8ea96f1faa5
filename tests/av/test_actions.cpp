// Actions: their XML form, and what each kind sends, checked byte for byte at a simulated
// controller on loopback.
#include "ActionQueue.h"
#include "Actions.h"
#include "AvSimulator.h"
#include "ControlLayout.h"
#include "Logger.h"
#include "MacroList.h"
#include "TestUtils.h"

#include <QDomDocument>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QDomElement parseElement(QDomDocument& doc, const char* xml)
{
    EXPECT_TRUE(doc.setContent(QByteArray(xml)));
    return doc.documentElement();
}

TEST(ActionXmlTest, ReadingFindsChildrenByNameAndFillsDefaults)
{
    struct Case
    {
        const char* xml;
        EActionKind kind;
        QString name;
    };
    const Case cases[] = {
        {"<buttoneventaction><eventaddress>P</eventaddress><actionname>On</actionname></buttoneventaction>",
         EActionKind::ButtonEvent, "On"},
        {"<callaction/>", EActionKind::HalvexCall, "Action"},
        {"<alertaction><actionname>A</actionname></alertaction>", EActionKind::HalvexAlert, "A"},
        {"<triggeraction><triggerservertype>x</triggerservertype></triggeraction>", EActionKind::Trigger,
         "Action"},
        {"<httpacion><httpurl>http://h/</httpurl></httpacion>", EActionKind::Http, "Action"},
        {"<serialtransmitaction/>", EActionKind::SerialTransmit, "Action"},
        {"<socketaction><actionname> x </actionname></socketaction>", EActionKind::Socket, " x "},
    };
    for (const Case& c : cases) {
        QDomDocument doc;
        const auto a = VNActionFactory::actionFromXMLNode(parseElement(doc, c.xml));
        ASSERT_TRUE(a) << c.xml;
        EXPECT_EQ(a->kind(), c.kind) << c.xml;
        EXPECT_EQ(a->name, c.name) << c.xml;
    }
    QDomDocument doc;
    const auto event = VNActionFactory::actionFromXMLNode(parseElement(doc, cases[0].xml));
    EXPECT_EQ(static_cast<VNButtonEventAction&>(*event).eventNumber, QStringLiteral("1"));
    EXPECT_EQ(static_cast<VNButtonEventAction&>(*event).eventAddressMacro, QStringLiteral("P"));
    const auto serial = VNActionFactory::actionFromXMLNode(parseElement(doc, "<serialtransmitaction/>"));
    EXPECT_EQ(static_cast<VNSerialTransmitAction&>(*serial).portMacro, QStringLiteral("7262"));
    EXPECT_EQ(static_cast<VNSerialTransmitAction&>(*serial).waitTime, QStringLiteral("400"));
    const auto trigger = VNActionFactory::actionFromXMLNode(parseElement(doc, cases[3].xml));
    EXPECT_EQ(static_cast<VNTriggerAction&>(*trigger).triggerServerType, 0);

    for (const char* unknown :
         {"<httpaction><httpurl>http://h/</httpurl></httpaction>", "<HttpAcion/>", "<x/>"})
        EXPECT_FALSE(VNActionFactory::actionFromXMLNode(parseElement(doc, unknown))) << unknown;
}

TEST(ActionXmlTest, NestedChildrenAreNotTakenForTheActionsOwn)
{
    QDomDocument doc;
    const auto a = VNActionFactory::actionFromXMLNode(
        parseElement(doc, "<httpacion><x><actionname>inner</actionname></x></httpacion>"));
    ASSERT_TRUE(a);
    EXPECT_EQ(a->name, QStringLiteral("Action"));
}

TEST(ActionXmlTest, EveryKindWritesItsChildrenInOrderAndReadsBack)
{
    std::vector<std::unique_ptr<VNBaseAction>> all;
    for (int k = 0; k <= int(EActionKind::Socket); ++k) {
        auto a = newAction(EActionKind(k));
        a->name = QStringLiteral("n%1").arg(k);
        all.push_back(std::move(a));
    }
    auto& alert = static_cast<VNHalvexAlertAction&>(*all[2]);
    alert.serverMacro = QStringLiteral("S");
    alert.callerMacro = QStringLiteral("C");
    alert.text = QStringLiteral("Fire drill");
    auto& trigger = static_cast<VNTriggerAction&>(*all[3]);
    trigger.triggerServerType = 1;
    trigger.triggerName = QStringLiteral("bell");
    auto& socket = static_cast<VNSocketAction&>(*all[6]);
    socket.socketText = QStringLiteral("A$0D<&>");
    socket.socketWaitTime = QStringLiteral("200");

    QDomDocument doc;
    QDomElement parent = doc.createElement(QStringLiteral("actions"));
    doc.appendChild(parent);
    for (const auto& a : all)
        a->asXML(parent);

    const QStringList expected{
        "buttoneventaction:actionname,eventnumber,eventaddress",
        "callaction:actionname,servermacro,callermacro",
        "alertaction:actionname,servermacro,callermacro,text",
        "triggeraction:actionname,triggername,triggeraddressmacro,triggerservertype",
        "serialtransmitaction:actionname,text,addressmacro,portmacro,waittime",
        "httpacion:actionname,httpurl",
        "socketaction:actionname,sockettext,addressmacro,portmacro,waittime",
    };
    QStringList written;
    for (QDomElement e = parent.firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        QStringList children;
        for (QDomElement c = e.firstChildElement(); !c.isNull(); c = c.nextSiblingElement())
            children << c.tagName();
        written << e.tagName() + QLatin1Char(':') + children.join(QLatin1Char(','));
    }
    EXPECT_EQ(written, expected);

    QDomDocument reread;
    ASSERT_TRUE(reread.setContent(doc.toByteArray()));
    int i = 0;
    for (QDomElement e = reread.documentElement().firstChildElement(); !e.isNull();
         e = e.nextSiblingElement(), ++i) {
        const auto a = VNActionFactory::actionFromXMLNode(e);
        ASSERT_TRUE(a);
        EXPECT_EQ(a->kind(), all[size_t(i)]->kind());
        EXPECT_EQ(a->name, all[size_t(i)]->name);
        QDomDocument d1, d2;
        QDomElement p1 = d1.createElement(QStringLiteral("p")), p2 = d2.createElement(QStringLiteral("p"));
        d1.appendChild(p1);
        d2.appendChild(p2);
        a->asXML(p1);
        all[size_t(i)]->asXML(p2);
        EXPECT_EQ(d1.toString(), d2.toString());
    }
    EXPECT_EQ(i, 7);
}

TEST(ActionXmlTest, RenameFollowsFieldsAndReferences)
{
    VNSocketAction s;
    s.socketText = QStringLiteral("[[Room]] [[Roomy]] [[Room]]");
    s.socketAddressMacro = QStringLiteral("Room");
    s.socketPortMacro = QStringLiteral("Roomy");
    s.renameSetting(QStringLiteral("Room"), QStringLiteral("Hall"));
    EXPECT_EQ(s.socketText, QStringLiteral("[[Hall]] [[Roomy]] [[Hall]]"));
    EXPECT_EQ(s.socketAddressMacro, QStringLiteral("Hall"));
    EXPECT_EQ(s.socketPortMacro, QStringLiteral("Roomy"));

    VNHalvexAlertAction a;
    a.serverMacro = QStringLiteral("Room");
    a.callerMacro = QStringLiteral("Room");
    a.text = QStringLiteral("[[Room]]"); // sent as typed, never expanded
    a.renameSetting(QStringLiteral("Room"), QStringLiteral("Hall"));
    EXPECT_EQ(a.serverMacro + a.callerMacro + a.text, QStringLiteral("HallHall[[Room]]"));
}

TEST(ActionRequestTest, PortsAndWaitTimesThatAreNotNumbersFallBack)
{
    VNMacroList s;
    s.add(QStringLiteral("Port"), QStringLiteral("80a"));
    s.add(QStringLiteral("Good"), QStringLiteral(" 9000 "));
    VNSerialTransmitAction serial;
    serial.text = QStringLiteral("x");
    serial.portMacro = QStringLiteral("Port");
    serial.waitTime = QStringLiteral("soon");
    EXPECT_EQ(serial.request(s).port, 7262);
    EXPECT_EQ(serial.request(s).waitMs, 400);
    serial.portMacro = QStringLiteral("7262"); // the default of a file without "portmacro": no such setting
    EXPECT_EQ(serial.request(s).port, 7262);
    VNSocketAction socket;
    socket.socketPortMacro = QStringLiteral("Good");
    socket.socketWaitTime = QStringLiteral("0");
    EXPECT_EQ(socket.request(s).port, 9000);
    EXPECT_EQ(socket.request(s).waitMs, 0);
}

// Wait times from a layout file are held to 0 to 10 s, whatever the file says.
TEST(ActionRequestTest, WaitTimesFromALayoutAreClamped)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("wait.VNLayout"));
    const char* waits[] = {"2147483647", "99999999999999999999999", "-5", "250", "10001", "soon", " 7 "};
    const int expected[] = {10000, 10000, 0, 250, 10000, 400, 7};
    QString actions;
    for (const char* w : waits)
        actions += QStringLiteral(
                       "<socketaction><sockettext>x</sockettext><waittime>%1</waittime></socketaction>"
                       "<serialtransmitaction><text>x</text><waittime>%1</waittime></serialtransmitaction>")
                       .arg(QLatin1String(w));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QStringLiteral("<velunorcontrollayout><buttons><button><actions>%1</actions></button></buttons>"
                           "</velunorcontrollayout>")
                .arg(actions)
                .toUtf8());
    f.close();
    TControlLayout layout;
    VNMacroList settings;
    ASSERT_TRUE(layout.load(path, ESettingsImport::AddMissing, settings));
    const auto& loaded = layout.buttons[0].actions;
    ASSERT_EQ(loaded.size(), 2 * std::size(waits));
    for (size_t i = 0; i < loaded.size(); ++i)
        EXPECT_EQ(loaded[i]->request(settings).waitMs, expected[i / 2]) << waits[i / 2];
}

// A text that grows past the limit once the settings are filled in is not sent at all.
TEST(ActionRequestTest, TooLongOnceExpandedIsNotSent)
{
    VNMacroList s;
    s.add(QStringLiteral("Kilo"), QString(1024, QLatin1Char('k')));
    s.add(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
    VNSocketAction socket;
    socket.socketText = QStringLiteral("[[Kilo]]").repeated(64) + QLatin1Char('!');
    socket.socketAddressMacro = QStringLiteral("Host");
    const TActionRequest refused = socket.request(s);
    EXPECT_FALSE(refused.error.isEmpty());
    EXPECT_TRUE(refused.text.isEmpty() && refused.bytes.isEmpty());
    socket.socketText.chop(1);
    EXPECT_TRUE(socket.request(s).error.isEmpty());
    EXPECT_EQ(socket.request(s).bytes.size(), 65536);

    VNHTTPAction http;
    http.actionURL = QStringLiteral("http://h/[[Kilo]]").repeated(64);
    EXPECT_FALSE(http.request(s).error.isEmpty());
    EXPECT_TRUE(http.request(s).url.isEmpty());

    ReservedPort never; // nothing may be sent: a refused request does not even connect
    s.add(QStringLiteral("Port"), QString::number(never.port()));
    socket.socketText += QLatin1Char('!');
    socket.socketPortMacro = QStringLiteral("Port");
    const auto results = VNActionCommsQueueThread::runNow({&socket}, s);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_FALSE(results[0].ok);
    EXPECT_EQ(results[0].detail, refused.error);
}

// Every request of the table, sent to the simulated controller.
class ActionSendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.start());
        const QString http = QStringLiteral("127.0.0.1:%1").arg(sim.httpPort());
        settings.add(QStringLiteral("Http"), http);
        settings.add(QStringLiteral("HttpSlash"), http + QLatin1Char('/'));
        settings.add(QStringLiteral("Host"), QStringLiteral("127.0.0.1"));
        settings.add(QStringLiteral("TcpPort"), QString::number(sim.tcpPort()));
        settings.add(QStringLiteral("Caller"), QStringLiteral("desk-7"));
        settings.add(QStringLiteral("Room"), QStringLiteral("12"));
    }

    TActionResult runOne(const VNBaseAction& a)
    {
        const auto results = VNActionCommsQueueThread::runNow({&a}, settings);
        return results.empty() ? TActionResult{} : results.front();
    }

    avsim::AvSimulator sim;
    VNMacroList settings;
};

TEST_F(ActionSendTest, HttpRequests)
{
    struct Case
    {
        std::unique_ptr<VNBaseAction> action;
        std::vector<std::string> targets; // in order of arrival
    };
    std::vector<Case> cases;
    auto event = [](const char* address, const char* number) {
        auto a = std::make_unique<VNButtonEventAction>();
        a->eventAddressMacro = QString::fromLatin1(address);
        a->eventNumber = QString::fromLatin1(number);
        return a;
    };
    cases.push_back({event("Http", "3"), {"/button.cgi?Event=3"}});
    cases.push_back({event("HttpSlash", "3"), {"/button.cgi?Event=3"}});
    auto call = std::make_unique<VNHalvexCallAction>();
    call->callServerMacro = QStringLiteral("Http");
    call->callCallerMacro = QStringLiteral("Caller");
    cases.push_back({std::move(call), {"/sorvane/halvex/index.php?/call/desk-7"}});
    for (const char* text : {"", "   ", "Fire drill"}) {
        auto alert = std::make_unique<VNHalvexAlertAction>();
        alert->serverMacro = QStringLiteral("HttpSlash");
        alert->callerMacro = QStringLiteral("Caller");
        alert->text = QString::fromLatin1(text);
        cases.push_back({std::move(alert),
                         {*text && *text != ' ' ? "/sorvane/halvex/index.php?/alert/desk-7/Fire%20drill"
                                                : "/sorvane/halvex/index.php?/alert/desk-7"}});
    }
    for (int type : {0, 1}) {
        auto trigger = std::make_unique<VNTriggerAction>();
        trigger->triggerAddressMacro = QStringLiteral("Http");
        trigger->triggerName = QStringLiteral("bell");
        trigger->triggerServerType = type;
        cases.push_back({std::move(trigger),
                         {type ? "/sorvane/quendor/index.php?/trigger/bell"
                               : "/sorvane/halvex/index.php?/trigger/bell"}});
    }
    auto http = std::make_unique<VNHTTPAction>();
    http->actionURL = QStringLiteral("http://[[Http]]/x?r=[[Room]]&t=a b");
    cases.push_back({std::move(http), {"/x?r=12&t=a%20b/"}});
    auto redirected = std::make_unique<VNHTTPAction>();
    redirected->actionURL = QStringLiteral("http://[[Http]]/redirect/final");
    cases.push_back({std::move(redirected), {"/redirect/final/", "/final/"}});

    size_t seen = 0;
    for (const Case& c : cases) {
        const TActionResult r = runOne(*c.action);
        EXPECT_TRUE(r.ok) << r.detail.toStdString();
        EXPECT_EQ(r.detail, QStringLiteral("HTTP 200"));
        const auto targets = sim.httpTargets();
        ASSERT_EQ(targets.size(), seen + c.targets.size());
        EXPECT_EQ(std::vector<std::string>(targets.begin() + long(seen), targets.end()), c.targets);
        seen = targets.size();
    }
}

TEST_F(ActionSendTest, TcpTexts)
{
    struct Case
    {
        const char* text; // UTF-8
        bool serial;
        std::string bytes;
    };
    const Case cases[] = {
        {"Hello", true, "#COM1[T1,\"Hello\"];"},
        {"say \"[[Room]]\"", true, "#COM1[T1,\"say \"12\"\"];"},
        {"A$0D$0A", false, "A\r\n"},
        {"$$5", false, "$5"},
        {"end$4", false, "end4"},
        {"x$", false, "x"},
        {"$zz!", false, std::string("\0!", 2)},
        {"Grüße $e9", false, "Gr??e ?"},
        {"[[Room]]$41", false, "12A"},
    };
    size_t seen = 0;
    for (const Case& c : cases) {
        std::unique_ptr<VNBaseAction> a;
        if (c.serial) {
            auto s = std::make_unique<VNSerialTransmitAction>();
            s->text = QString::fromUtf8(c.text);
            s->addressMacro = QStringLiteral("Host");
            s->portMacro = QStringLiteral("TcpPort");
            a = std::move(s);
        } else {
            auto s = std::make_unique<VNSocketAction>();
            s->socketText = QString::fromUtf8(c.text);
            s->socketAddressMacro = QStringLiteral("Host");
            s->socketPortMacro = QStringLiteral("TcpPort");
            a = std::move(s);
        }
        const TActionResult r = runOne(*a);
        EXPECT_TRUE(r.ok) << c.text << ": " << r.detail.toStdString();
        EXPECT_EQ(r.detail, QStringLiteral("sent %1 bytes, received 4 bytes").arg(c.bytes.size())) << c.text;
        ASSERT_TRUE(sim.waitFor([&](const auto& events) {
            return std::count_if(events.begin(), events.end(), [](const avsim::Event& e) {
                       return e.kind == avsim::Event::Kind::TcpClose;
                   }) == long(seen + 1);
        })) << c.text;
        const auto payloads = sim.tcpPayloads();
        ASSERT_EQ(payloads.size(), seen + 1);
        EXPECT_EQ(payloads.back(), c.bytes) << c.text;
        ++seen;
    }
}

TEST_F(ActionSendTest, FailuresAreResults)
{
    ReservedPort closed; // bound, not listening: connections are refused
    settings.add(QStringLiteral("Closed"), QStringLiteral("127.0.0.1:%1").arg(closed.port()));
    settings.add(QStringLiteral("ClosedPort"), QString::number(closed.port()));
    VNButtonEventAction http;
    http.eventAddressMacro = QStringLiteral("Closed");
    TActionResult r = runOne(http);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail, QStringLiteral("connection refused"));

    VNSocketAction tcp;
    tcp.socketText = QStringLiteral("x");
    tcp.socketAddressMacro = QStringLiteral("Host");
    tcp.socketPortMacro = QStringLiteral("ClosedPort");
    r = runOne(tcp);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail, QStringLiteral("connection refused"));

    tcp.socketText = QStringLiteral("   "); // blank text sends nothing
    r = runOne(tcp);
    EXPECT_TRUE(r.ok);

    // The debug lines under GeneralLogging.
    QTemporaryDir logDir;
    TLogger::openInFolder(logDir.path());
    const bool wasEnabled = TLogger::isEnabled(GeneralLogging);
    TLogger::enable(GeneralLogging, true);
    tcp.socketText = QStringLiteral("x");
    runOne(http);
    runOne(tcp);
    TLogger::enable(GeneralLogging, wasEnabled);
    const QString logPath = TLogger::logFilePath();
    TLogger::close();
    QFile log(logPath);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    const QString url = QStringLiteral("http://127.0.0.1:%1/button.cgi?Event=1").arg(closed.port());
    EXPECT_TRUE(text.contains(QStringLiteral("Action HTTP GET:") + url)) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Exception in VNBaseAction.performHTTPGetRequest (") + url +
                              QStringLiteral("). connection refused")))
        << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Action TCP to:127.0.0.1Text: x"))) << text.toStdString();

    VNHTTPAction https;
    https.actionURL = QStringLiteral("https://[[Http]]/");
    r = runOne(https);
    EXPECT_FALSE(r.ok);
    EXPECT_TRUE(sim.httpTargets().empty());
}

// The read limit covers the whole answer: a device that sends its answer a byte at a time
// (here about 9 s for the 90 bytes) cannot stretch it by keeping each single wait short.
TEST_F(ActionSendTest, DrippedAnswerEndsAtTheReadLimit)
{
    TTransportLimits limits;
    limits.httpReadMs = 500;
    VNActionCommsQueueThread::setLimits(limits);
    sim.setDripMs(100);
    VNButtonEventAction http;
    http.eventAddressMacro = QStringLiteral("Http");
    const TActionResult r = runOne(http);
    VNActionCommsQueueThread::setLimits(TTransportLimits());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail, QStringLiteral("timed out"));
    EXPECT_LT(r.elapsedMs, 3000); // generous: the answer alone takes 9 s
}

// Redirects stay on the device's host and port (so an AV device cannot send the program on to the
// recording module's port on 127.0.0.1), and there are at most three.
TEST_F(ActionSendTest, RedirectsStayOnTheServerAndAreFew)
{
    avsim::AvSimulator module; // another local service on another port
    ASSERT_TRUE(module.start());
    VNHTTPAction away;
    away.actionURL = QStringLiteral("http://[[Http]]/redirect-port/%1/Shutdown").arg(module.httpPort());
    TActionResult r = runOne(away);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail,
              QStringLiteral("redirect to http://127.0.0.1:%1/Shutdown/ refused: only the same host "
                             "and port are followed")
                  .arg(module.httpPort()));
    EXPECT_EQ(sim.httpTargets().size(), 1u);
    // Only then would the module's request have come; it would have been before the result.
    EXPECT_TRUE(module.httpTargets().empty());

    VNHTTPAction three;
    three.actionURL = QStringLiteral("http://[[Http]]/redirect/redirect/redirect/final");
    r = runOne(three);
    EXPECT_TRUE(r.ok) << r.detail.toStdString();
    EXPECT_EQ(sim.httpTargets().back(), "/final/");
    VNHTTPAction four;
    four.actionURL = QStringLiteral("http://[[Http]]/redirect/redirect/redirect/redirect/final");
    const size_t before = sim.httpTargets().size();
    r = runOne(four);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail, QStringLiteral("too many redirects (more than 3)"));
    EXPECT_EQ(sim.httpTargets().size(), before + 4);
}

// A wait time over the limit counts as the limit (shortened here through the queue's limits).
TEST_F(ActionSendTest, LongWaitIsHeldToTheLimit)
{
    TTransportLimits limits;
    limits.maxWaitMs = 300;
    VNActionCommsQueueThread::setLimits(limits);
    sim.setSilent(true);
    VNSocketAction tcp;
    tcp.socketText = QStringLiteral("x");
    tcp.socketAddressMacro = QStringLiteral("Host");
    tcp.socketPortMacro = QStringLiteral("TcpPort");
    tcp.socketWaitTime = QStringLiteral("2147483647");
    const TActionResult r = runOne(tcp);
    VNActionCommsQueueThread::setLimits(TTransportLimits());
    EXPECT_TRUE(r.ok) << r.detail.toStdString();
    EXPECT_GE(r.elapsedMs, 250);
    EXPECT_LT(r.elapsedMs, 5000);
}

TEST_F(ActionSendTest, ReadLimitEndsASilentHttpPeer)
{
    TTransportLimits limits;
    limits.httpReadMs = 200;
    VNActionCommsQueueThread::setLimits(limits);
    sim.setSilent(true);
    VNButtonEventAction http;
    http.eventAddressMacro = QStringLiteral("Http");
    const TActionResult r = runOne(http);
    VNActionCommsQueueThread::setLimits(TTransportLimits());
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.detail, QStringLiteral("timed out"));
    EXPECT_LT(r.elapsedMs, 2000);
    EXPECT_EQ(sim.httpTargets().size(), 1u);
}

} // namespace
