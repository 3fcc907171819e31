#include <QtTest>

#include "engine/ToneBuffer.h"

class TestToneBuffer : public QObject {
    Q_OBJECT
private slots:
    void fillsLeftChannelAtOneKilohertz();
};

void TestToneBuffer::fillsLeftChannelAtOneKilohertz() {
    QVERIFY(AllocateToneBuffer());
    FillChannel(1000, 63, 0, 0);
    const int expected[] = {190, 189, 187, 184, 180, 174};
    for (int k = 0; k < 6; ++k) QCOMPARE(int(ReadToneByte(ToneBuffer, 2 * k)), expected[k]);
    ReleaseToneBuffer();
}

QTEST_GUILESS_MAIN(TestToneBuffer)
#include "tst_tonebuffer.moc"
