// Feeds random chunks with random tags into the tower manager's receive path, with a tower record
// current (its port cannot be opened, so nothing is written anywhere) and listeners that may call
// back into the manager.
//
// Input: records of [tag byte][length byte][length bytes of data]. The tag byte is read as a
// signed 8-bit number, so -1 (no command) and every table tag occur; a tag byte of 0x7E instead
// asks for a summary, 0x7D sends a set-command with a callback (refused without a port).
#include "TowerManagerCore.h"

#include <QCoreApplication>
#include <cstddef>
#include <cstdint>

namespace {

class TFuzzListener : public ITowerEventListener,
                      public ITowerVoiceCommandEventListener,
                      public IBrickedTowerConnectedListener,
                      public ITowerDSPUpdateListener
{
public:
    explicit TFuzzListener(TTowerManagerCore& manager) : m_manager(manager) {}
    void towerConnected() override {}
    void towerConnectedWithError() override {}
    void towerDisconnected() override {}
    void towerDetailsChanged(const QStringList& changed) override
    {
        for (const QString& name : changed)
            m_sink += m_manager.intValue(name) + m_manager.strValue(name).size();
        m_sink += m_manager.towerLocale().size();
    }
    void beginRecording() override { m_manager.sendRecordCommand(); }
    void pauseRecording() override {}
    void endRecording() override { throw std::runtime_error("listener failure"); }
    void brickedTowerConnected(int portNumber) override { m_sink += portNumber; }
    void towerDSPUpdate() override { m_sink += m_manager.lastDSPUpdateMessage().size(); }

private:
    TTowerManagerCore& m_manager;
    qint64 m_sink = 0;
};

QCoreApplication* application()
{
    static int argc = 1;
    static char name[] = "tower_fuzz_receive";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application();
    TTowerManagerCore manager(TTowerManagerSettings{}, nullptr);
    TFuzzListener listener(manager);
    manager.addListener(&listener);
    manager.addRecordingListener(&listener);
    manager.addBrickedTowerListener(&listener);
    manager.addTowerDSPUpdateListener(&listener);
    // COM port 0 resolves to no device: the record stays current with an empty store.
    manager.deviceAdded(TUSBSerialDeviceInfo(QStringLiteral("VID_7A51"), QStringLiteral("PID_7314"),
                                             QStringLiteral("fuzz"), 0));

    size_t pos = 0;
    while (pos + 2 <= size) {
        const auto tagByte = static_cast<int8_t>(data[pos]);
        const size_t length = data[pos + 1];
        pos += 2;
        if (tagByte == 0x7E) {
            manager.getDeviceSummary();
            continue;
        }
        if (tagByte == 0x7D) {
            manager.setChannelVolume(QStringLiteral("A"), int(length), [](bool) {});
            continue;
        }
        const size_t n = std::min(length, size - pos);
        if (n > 0)
            manager.handleResponse(reinterpret_cast<const char*>(data + pos), int(n), tagByte);
        pos += n;
    }
    manager.removeListener(&listener);
    manager.removeRecordingListener(&listener);
    manager.removeBrickedTowerListener(&listener);
    manager.removeTowerDSPUpdateListener(&listener);
    return 0;
}
