#pragma once

#include "LauncherProcess.h"
#include "TestUtils.h"

#include <QDomDocument>
#include <QTemporaryDir>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

// A recording module started through the real launcher in a temporary folder, and the commands
// the program sends it, for the module's tests.

struct Answer
{
    bool ok = false;
    std::string code;
    QDomDocument doc;
    int elapsedMs = 0;

    std::string child(const char* name) const
    {
        return doc.documentElement().firstChildElement(name).text().toStdString();
    }
};

struct Capture
{
    std::string id, state, error, outputPath;
    long seconds = 0, percent = 0, queuePosition = -1;
    long inputLevel = -999; // dB; -999 when the capture carries no level
};

// Runs the module as the program does and speaks its HTTP interface.
class RecordingModuleTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        m_temp = m_dir.path().toStdString() + "/Recording Temp/";
        m_output = m_dir.path().toStdString() + "/Recordings";
        std::filesystem::create_directories(m_output);
        m_port = m_reservedPort.port();
        ASSERT_NE(m_port, 0);
    }

    // Starts the launcher as the program does, and waits until the module answers.
    bool startModule(LauncherProcess& process, const std::string& temp, int port, pid_t parent = getpid())
    {
        LauncherProcess::Environment environment = m_environment;
        environment.push_back({"PODESKA_MODULE_TOKEN", m_token});
        if (!process.start(
                RECMODULE_LAUNCHER,
                {"-port=" + std::to_string(port), "-tmpdir=" + temp, "-pid=" + std::to_string(parent)},
                RECMODULE_BIN_DIR, environment))
            return false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (std::chrono::steady_clock::now() < deadline && process.running()) {
            if (httpGet(port, "/GetCaptures", 1000, "127.0.0.1", bearerHeader(m_token)).status == 200)
                return true;
            process.wait(100);
        }
        return false;
    }
    bool startModule() { return startModule(m_module, m_temp, m_port); }

    Answer command(const std::string& name, const std::vector<std::pair<std::string, std::string>>& args = {})
    {
        std::string target = "/" + name;
        for (std::size_t i = 0; i < args.size(); ++i)
            target += (i ? "&" : "?") + args[i].first + "=" + percentEncode(args[i].second);
        const HttpAnswer http = httpGet(m_port, target, 5000, "127.0.0.1", bearerHeader(m_token));
        Answer a;
        a.elapsedMs = http.elapsedMs;
        a.ok = http.ok && http.status == 200 && a.doc.setContent(QByteArray::fromStdString(http.body));
        if (a.ok)
            a.code = a.doc.documentElement()
                         .firstChildElement("result")
                         .firstChildElement("code")
                         .text()
                         .toStdString();
        EXPECT_LT(a.elapsedMs, 5000) << name;
        return a;
    }

    std::vector<Capture> captures()
    {
        std::vector<Capture> list;
        const Answer a = command("GetCaptures");
        EXPECT_EQ(a.code, "OK");
        const QDomElement all = a.doc.documentElement().firstChildElement("captures");
        for (QDomElement e = all.firstChildElement("capture"); !e.isNull();
             e = e.nextSiblingElement("capture")) {
            Capture c;
            c.id = e.firstChildElement("id").text().toStdString();
            c.state = e.firstChildElement("state").text().toStdString();
            c.error = e.firstChildElement("error").text().toStdString();
            c.outputPath = e.firstChildElement("outputPath").text().toStdString();
            c.seconds = e.firstChildElement("captureSeconds").text().toLong();
            c.percent = e.firstChildElement("encodingProgressPercent").text().toLong();
            const QDomElement q = e.firstChildElement("encodingQueuePosition");
            c.queuePosition = q.isNull() ? -1 : q.text().toLong();
            const QDomElement level = e.firstChildElement("inputLevel");
            if (!level.isNull())
                c.inputLevel = level.text().toLong();
            list.push_back(c);
        }
        return list;
    }

    Capture capture(const std::string& id)
    {
        for (const auto& c : captures())
            if (c.id == id)
                return c;
        return {};
    }

    // Polls until the capture satisfies `done`; every state seen on the way goes to `seen`.
    bool waitForCapture(const std::string& id, const std::function<bool(const Capture&)>& done,
                        std::vector<Capture>* seen = nullptr)
    {
        const auto deadline = std::chrono::steady_clock::now() + m_waitLimit;
        while (std::chrono::steady_clock::now() < deadline) {
            const Capture c = capture(id);
            if (seen)
                seen->push_back(c);
            if (done(c))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool waitForState(const std::string& id, const std::string& state, std::vector<Capture>* seen = nullptr)
    {
        return waitForCapture(
            id, [&](const Capture& c) { return c.state == state; }, seen);
    }
    // Until the capture has recorded at least `seconds` whole seconds.
    bool waitForSeconds(const std::string& id, long seconds)
    {
        return waitForCapture(id, [&](const Capture& c) { return c.seconds >= seconds; });
    }

    std::string startRecording(const std::string& fileName, const std::string& type = "audio")
    {
        const Answer a = command("StartCapture", {{"captureType", type},
                                                  {"audioDeviceId", "1"},
                                                  {"encodeFramesPerSec", "15"},
                                                  {"encodeMaxWidth", "1024"},
                                                  {"outputPath", m_output + "/" + fileName}});
        EXPECT_EQ(a.code, "OK");
        return a.child("captureId");
    }

    // Writes the module's control file; before the module's first start too, which makes its folder.
    void setKnobs(const std::string& properties)
    {
        std::filesystem::create_directories(m_temp);
        std::ofstream control(m_temp + "recmodule.control");
        control << properties << std::flush;
        ASSERT_TRUE(control.good());
    }

    QTemporaryDir m_dir;
    std::string m_temp;
    std::string m_output;
    ReservedPort m_reservedPort; // kept for the whole test: a module started again gets the same port
    int m_port = 0;
    std::chrono::milliseconds m_waitLimit = std::chrono::seconds(30);
    LauncherProcess m_module;
    // The secret the program hands each start of the module; every command carries it.
    std::string m_token = newModuleToken();
    // The synthetic backend records numbered frames and encodes them quickly; tests of real
    // recordings replace this.
    LauncherProcess::Environment m_environment = {{"RECMODULE_BACKEND", "synthetic"},
                                                  {"RECMODULE_ENCODE_MS", "600"}};
};
