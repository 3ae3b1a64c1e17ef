/*
 * Checks TQuaternion's conversions between its components, Euler angles in degrees (bank, heading,
 * attitude) and axis-angle form. Each *_data slot builds rows that the slot of the same stem reads
 * through QFETCH. Most results are compared within a tolerance because angles pass through float.
 * The rows cover the poles, normalisation done in place by toEuler, full-turn inputs, w outside
 * [-1, 1] and a zero axis.
 */
#include "quaternion.h"
#include "testmain.h"

#include <cmath>

namespace {
// With 3.14159 in place of pi, 180 * kDeg falls about 2.65e-6 short of a half turn, which the 1e-3
// and 1e-5 tolerances below absorb.
constexpr double kDeg = 3.14159 / 180.0; // the editor's own degree factor
}

class TestQuaternion : public QObject
{
    Q_OBJECT
private slots:
    void identity();
    void toEuler_data();
    void toEuler();
    void toEulerNormalisesInPlace_data();
    void toEulerNormalisesInPlace();
    void fromEuler360_data();
    void fromEuler360();
    void roundTrip_data();
    void roundTrip();
    void axisAngle_data();
    void axisAngle();
    void zeroAxisGivesIdentity();
};

// The unit quaternion must give axis (1,0,0) with angle 0 and all three Euler angles 0, compared
// exactly, so no rounding may creep in here.
void TestQuaternion::identity()
{
    TQuaternion q(0, 0, 0, 1);
    double aa[4];
    q.toAxisAngle(aa);
    QCOMPARE(aa[0], 1.0);
    QCOMPARE(aa[1], 0.0);
    QCOMPARE(aa[2], 0.0);
    QCOMPARE(aa[3], 0.0);
    float e[3];
    q.toEuler(e);
    QCOMPARE(e[0], 0.0f);
    QCOMPARE(e[1], 0.0f);
    QCOMPARE(e[2], 0.0f);
}

void TestQuaternion::toEuler_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("bank");
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("attitude");
    // s and c are the sine and cosine of half of -30 degrees, because a quaternion carries half
    // its rotation angle; h is cos 45 = sin 45, so (0,0,h,h) is a 90-degree attitude turn.
    const double s = std::sin(-15 * kDeg), c = std::cos(-15 * kDeg), h = 0.70710678;
    QTest::newRow("north pole") << 0.0 << 0.0 << h << h << 0.0 << 0.0 << 90.0;
    // At the poles the heading is not wrapped into [0, 360).
    QTest::newRow("pole heading -30") << s * h << s * h << c * h << c * h << 0.0 << -30.0 << 90.0;
    // This mirrors the row above: y and z flip sign, giving attitude -90 and heading +30, and
    // neither value is wrapped to 270 or 330.
    QTest::newRow("south pole heading 30")
        << s * h << -s * h << -c * h << c * h << 0.0 << 30.0 << -90.0;
    // Away from the poles each angle is wrapped into [0, 360), so a -30 degree bank reads back as
    // 330.
    QTest::newRow("bank -30") << s << 0.0 << 0.0 << c << 330.0 << 0.0 << 0.0;
    QTest::newRow("heading -30") << 0.0 << s << 0.0 << c << 0.0 << 330.0 << 0.0;
    QTest::newRow("attitude -30") << 0.0 << 0.0 << s << c << 0.0 << 0.0 << 330.0;
}

// e holds bank, heading and attitude in that order, each checked within 1e-3 degree; on failure
// the message prints the value actually produced.
void TestQuaternion::toEuler()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(double, w);
    QFETCH(double, bank);
    QFETCH(double, heading);
    QFETCH(double, attitude);
    TQuaternion q(x, y, z, w);
    float e[3];
    q.toEuler(e);
    QVERIFY2(std::abs(e[0] - bank) < 1e-3, qPrintable(QString::number(e[0])));
    QVERIFY2(std::abs(e[1] - heading) < 1e-3, qPrintable(QString::number(e[1])));
    QVERIFY2(std::abs(e[2] - attitude) < 1e-3, qPrintable(QString::number(e[2])));
}

// w alone sets the length here: a length of 2 must be scaled to unit length, while 0 cannot be
// divided and must stay 0.
void TestQuaternion::toEulerNormalisesInPlace_data()
{
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("expectedW");
    QTest::newRow("length 2") << 2.0 << 1.0;
    QTest::newRow("length 0 left alone") << 0.0 << 0.0;
}

// toEuler changes the quaternion it is called on, so q's fields are read after the call; e starts
// at 1 so that zeros prove every angle was written, also for the zero-length case.
void TestQuaternion::toEulerNormalisesInPlace()
{
    QFETCH(double, w);
    QFETCH(double, expectedW);
    TQuaternion q(0, 0, 0, w);
    float e[3] = {1, 1, 1};
    q.toEuler(e);
    QCOMPARE(q.x, 0.0);
    QCOMPARE(q.y, 0.0);
    QCOMPARE(q.z, 0.0);
    QCOMPARE(q.w, expectedW);
    QCOMPARE(e[0], 0.0f);
    QCOMPARE(e[1], 0.0f);
    QCOMPARE(e[2], 0.0f);
}

void TestQuaternion::fromEuler360_data()
{
    QTest::addColumn<double>("bank");
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("attitude");
    QTest::newRow("bank") << 360.0 << 0.0 << 0.0;
    QTest::newRow("heading") << 0.0 << 360.0 << 0.0;
    QTest::newRow("attitude") << 0.0 << 0.0 << 360.0;
}

// A full turn about any one axis must give exactly (0,0,0,1), not the equal rotation (0,0,0,-1);
// starting from 9s proves every field is overwritten.
void TestQuaternion::fromEuler360()
{
    QFETCH(double, bank);
    QFETCH(double, heading);
    QFETCH(double, attitude);
    TQuaternion q(9, 9, 9, 9);
    q.fromEuler(bank, heading, attitude);
    QCOMPARE(q.x, 0.0);
    QCOMPARE(q.y, 0.0);
    QCOMPARE(q.z, 0.0);
    QCOMPARE(q.w, 1.0);
    // Just short of a full turn the same rotation comes with the opposite sign.
    q.fromEuler(bank ? 359.9 : 0, heading ? 359.9 : 0, attitude ? 359.9 : 0);
    // 359.9 degrees gives a half angle of 179.95, whose cosine is about -0.9999996, so w lies
    // below -0.9999.
    QVERIFY2(q.w < -0.9999, qPrintable(QString::number(q.w)));
}

void TestQuaternion::roundTrip_data()
{
    QTest::addColumn<double>("bank");
    QTest::addColumn<double>("heading");
    QTest::addColumn<double>("attitude");
    QTest::newRow("zero") << 0.0 << 0.0 << 0.0;
    QTest::newRow("bank only") << 45.0 << 0.0 << 0.0;
    QTest::newRow("heading only") << 0.0 << 270.0 << 0.0;
    QTest::newRow("attitude only") << 0.0 << 0.0 << 60.0;
    QTest::newRow("mixed") << 10.0 << 20.0 << 30.0;
    QTest::newRow("negative") << -120.0 << -45.0 << -80.0;
    QTest::newRow("large") << 350.0 << 181.0 << 300.0;
    QTest::newRow("close to the pole") << 33.0 << 77.0 << 85.0;
}

// The quaternions are compared rather than the angles, since several angle triples describe one
// rotation: Euler to quaternion, back to Euler, then to a quaternion again.
void TestQuaternion::roundTrip()
{
    QFETCH(double, bank);
    QFETCH(double, heading);
    QFETCH(double, attitude);
    TQuaternion q;
    q.fromEuler(bank, heading, attitude);
    const TQuaternion original = q;
    float e[3];
    q.toEuler(e);
    // For each of these rows every output angle must lie in [0, 360), even for inputs such as -120
    // or 350.
    for (float a : e)
        QVERIFY(a >= 0 && a < 360);
    TQuaternion back;
    back.fromEuler(e[0], e[1], e[2]);
    // q and -q are the same rotation; a negative dot product means back came out with the other
    // sign, so it is flipped before each component is compared within 1e-5.
    const double sign =
        (back.w * original.w + back.x * original.x + back.y * original.y + back.z * original.z) < 0
            ? -1
            : 1;
    QVERIFY2(std::abs(sign * back.x - original.x) < 1e-5, qPrintable(QString::number(back.x)));
    QVERIFY2(std::abs(sign * back.y - original.y) < 1e-5, qPrintable(QString::number(back.y)));
    QVERIFY2(std::abs(sign * back.z - original.z) < 1e-5, qPrintable(QString::number(back.z)));
    QVERIFY2(std::abs(sign * back.w - original.w) < 1e-5, qPrintable(QString::number(back.w)));
}

void TestQuaternion::axisAngle_data()
{
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("y");
    QTest::addColumn<double>("z");
    QTest::addColumn<double>("w");
    QTest::addColumn<double>("ax");
    QTest::addColumn<double>("ay");
    QTest::addColumn<double>("az");
    QTest::addColumn<double>("angle");
    // (0,0,h,c) is a 90-degree turn about z.
    const double h = std::sin(45 * kDeg), c = std::cos(45 * kDeg);
    // The angle comes with the opposite sign of the quaternion's own rotation.
    QTest::newRow("90 about z") << 0.0 << 0.0 << h << c << 0.0 << 0.0 << 1.0 << -90.0;
    // The axis (0,2h,0) must still come out as the unit axis (0,1,0), with the angle following w.
    QTest::newRow("unnormalised axis") << 0.0 << 2 * h << 0.0 << c << 0.0 << 1.0 << 0.0 << -90.0;
    // Placement files hold values like these; glRotatef must not get NaN.
    QTest::newRow("w above 1") << 0.0 << 0.0 << 0.5 << 1.5 << 0.0 << 0.0 << 1.0 << 0.0;
    // The expected values match w held at -1: acos gives 180, doubled to 360 and negated; the axis
    // (0.5,0,0) is still scaled to unit length.
    QTest::newRow("w below -1") << 0.5 << 0.0 << 0.0 << -1.5 << 1.0 << 0.0 << 0.0 << -360.0;
}

// out holds the axis x, y, z, then the angle in degrees; finiteness is checked first so that a NaN
// fails at a clear point.
void TestQuaternion::axisAngle()
{
    QFETCH(double, x);
    QFETCH(double, y);
    QFETCH(double, z);
    QFETCH(double, w);
    QFETCH(double, ax);
    QFETCH(double, ay);
    QFETCH(double, az);
    QFETCH(double, angle);
    double out[4];
    TQuaternion(x, y, z, w).toAxisAngle(out);
    QVERIFY(std::isfinite(out[3]));
    QVERIFY2(std::abs(out[0] - ax) < 1e-6, qPrintable(QString::number(out[0])));
    QVERIFY2(std::abs(out[1] - ay) < 1e-6, qPrintable(QString::number(out[1])));
    QVERIFY2(std::abs(out[2] - az) < 1e-6, qPrintable(QString::number(out[2])));
    QVERIFY2(std::abs(out[3] - angle) < 1e-3, qPrintable(QString::number(out[3])));
}

// A zero axis cannot be normalised, so fromAxisAngle must give the identity whatever the angle and
// the previous contents.
void TestQuaternion::zeroAxisGivesIdentity()
{
    TQuaternion q(0.1, 0.2, 0.3, 0.4);
    q.fromAxisAngle(0, 0, 0, 90);
    QCOMPARE(q.x, 0.0);
    QCOMPARE(q.y, 0.0);
    QCOMPARE(q.z, 0.0);
    QCOMPARE(q.w, 1.0);
    // A real axis of any length gives the unit rotation.
    q.fromAxisAngle(0, 0, 5, 90);
    // The axis (0,0,5) scaled to unit length, with 90 degrees, gives z = sin 45 and w = cos 45
    // within 1e-12.
    QVERIFY(std::abs(q.z - std::sin(45 * kDeg)) < 1e-12);
    QVERIFY(std::abs(q.w - std::cos(45 * kDeg)) < 1e-12);
}

TOLVANE_TEST_MAIN(TestQuaternion)
#include "tst_quaternion.moc"
