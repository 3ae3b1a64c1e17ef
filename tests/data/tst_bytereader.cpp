#include "bytereader.h"
#include "testmain.h"

#include <limits>

// The bounded reader every binary reader goes through: a read that does not fit reads nothing,
// moves nothing and marks the reader failed, however the count was made.
class TestByteReader : public QObject
{
    Q_OBJECT
private slots:
    void values();
    void arraysThatDoNotFit_data();
    void arraysThatDoNotFit();
    void textFields();
};

void TestByteReader::values()
{
    const QByteArray bytes = QByteArray::fromHex("0102"
                                                 "fdff"
                                                 "78563412"
                                                 "0000803f"
                                                 "aa");
    CByteReader r(bytes);
    quint16 u16;
    qint16 i16;
    quint32 words[2] = {};
    quint8 u8;
    QVERIFY(r.u16(u16) && r.i16(i16));
    QCOMPARE(u16, quint16(0x0201));
    QCOMPARE(i16, qint16(-3));
    QVERIFY(r.u32s(words, 2));
    QCOMPARE(words[0], 0x12345678u);
    QCOMPARE(words[1], 0x3f800000u);
    float f;
    QVERIFY(!r.f32(f)); // one byte left
    QVERIFY(r.failed());
    QCOMPARE(r.pos(), qint64(12));
    QVERIFY(r.u8(u8) && r.atEnd());
    QCOMPARE(u8, quint8(0xaa));
    QVERIFY(!r.u8(u8));

    CByteReader floats(bytes.mid(8, 4));
    float one = 0;
    QVERIFY(floats.f32s(&one, 1));
    QCOMPARE(one, 1.0f);
}

void TestByteReader::arraysThatDoNotFit_data()
{
    QTest::addColumn<qint64>("count");
    QTest::newRow("one more than held") << qint64(3);
    QTest::newRow("negative") << qint64(-1);
    // Four times these wraps around in 32 or 64 bits.
    QTest::newRow("2^30") << (qint64(1) << 30);
    QTest::newRow("2^62") << (qint64(1) << 62);
    QTest::newRow("largest") << std::numeric_limits<qint64>::max();
}

void TestByteReader::arraysThatDoNotFit()
{
    QFETCH(qint64, count);
    const QByteArray bytes(11, 'x'); // two values and three bytes
    quint32 words[4] = {1, 2, 3, 4};
    CByteReader r(bytes);
    r.skip(1);
    QVERIFY(!r.u32s(words, count));
    QVERIFY(r.failed());
    QCOMPARE(r.pos(), qint64(1));
    QCOMPARE(words[0], 1u); // nothing copied
    float floats[1] = {5};
    QVERIFY(!r.f32s(floats, count));
    QCOMPARE(floats[0], 5.0f);
    QVERIFY(r.u32s(words, 2)); // what fits still reads
}

void TestByteReader::textFields()
{
    const QByteArray bytes("name\0junk"
                           "abcdefgh",
                           17);
    CByteReader r(bytes);
    QLatin1String view;
    QVERIFY(r.text(9, view));
    QCOMPARE(QString(view), QString("name")); // up to the first NUL
    QCOMPARE(r.pos(), qint64(9));             // the whole field is passed
    QString full;
    QVERIFY(r.text(8, full));
    QCOMPARE(full, QString("abcdefgh")); // no NUL: the whole width
    QVERIFY(!r.text(1, view));
    QVERIFY(r.failed());
}

TOLVANE_TEST_MAIN(TestByteReader)
#include "tst_bytereader.moc"
