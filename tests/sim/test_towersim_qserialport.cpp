#include "SimFixture.h"
#include "TestUtils.h"

#include <QSerialPort>

// The program talks through QSerialPort from its event loop; the tower must serve that in the
// same process without blocking the loop.
class TowerSimQSerialPort : public SimFixture
{
};

TEST_F(TowerSimQSerialPort, AnswersAndNotifiesThroughQSerialPortInTheEventLoop)
{
    line.reset();
    QSerialPort port(QString::fromStdString(tower->devicePath()));
    port.setBaudRate(9600);
    port.setDataBits(QSerialPort::Data8);
    port.setParity(QSerialPort::NoParity);
    port.setStopBits(QSerialPort::OneStop);
    port.setFlowControl(QSerialPort::NoFlowControl);
    ASSERT_TRUE(port.open(QIODevice::ReadWrite)) << port.errorString().toStdString();

    QByteArray got;
    QObject::connect(&port, &QSerialPort::readyRead, [&] { got += port.readAll(); });
    port.write("?MVOL=12\r");
    EXPECT_TRUE(waitUntil([&] { return got.contains("\n"); }));
    EXPECT_EQ(got, QByteArray("12\r\n"));

    got.clear();
    tower->sendNotification("REQRECORD");
    EXPECT_TRUE(waitUntil([&] { return got.contains("\n"); }));
    EXPECT_EQ(got, QByteArray("$REQRECORD$\r\n"));

    bool lost = false;
    QObject::connect(&port, &QSerialPort::errorOccurred, [&](QSerialPort::SerialPortError e) {
        // A hung-up tty reads as end of file, which QSerialPort reports as a read error, the
        // same as a pulled USB cable.
        lost = lost || e == QSerialPort::ReadError || e == QSerialPort::ResourceError;
    });
    tower->unplug();
    EXPECT_TRUE(waitUntil([&] { return lost; })) << "unplugging shows as a lost port";
    port.close();
}
