/*
 * Converts rotations between quaternions, axis-angle and bank, heading and attitude in degrees,
 * and reverses the byte order of 32- and 16-bit integers in place. Degrees come from the editor's
 * factor k, except in toAxisAngle, which uses kAxisAngle.
 */
#include "quaternion.h"

#include <cmath>

namespace {
// The editor's degree factor is 3.14159 / 180, not pi / 180; stored angles depend on it.
constexpr double k = 3.14159 / 180.0;
constexpr double kAxisAngle = 0.017453293;
constexpr double kPole = 0.499;
} // namespace

TQuaternion &TQuaternion::normalize()
{
    const double length = std::sqrt(x * x + y * y + z * z + w * w);
    // A zero quaternion is left as it is.
    if (length != 0) {
        x /= length;
        y /= length;
        z /= length;
        w /= length;
    }
    return *this;
}

void TQuaternion::toAxisAngle(double out[4]) const
{
    // The axis is the vector part over its own length, whatever w is; a zero vector part returns
    // axis (1, 0, 0) and angle 0.
    const float L = float(std::sqrt(x * x + y * y + z * z));
    if (L == 0) {
        out[0] = 1;
        out[1] = 0;
        out[2] = 0;
        out[3] = 0;
        return;
    }
    out[0] = x / L;
    out[1] = y / L;
    out[2] = z / L;
    // Placement files hold unnormalised values; acos outside [-1, 1] would give NaN.
    const double cw = w > 1 ? 1 : (w < -1 ? -1 : w);
    // Example: (0, 0, 0.7071, 0.7071) gives axis (0, 0, 1) and 2 * acos(0.7071) = pi/2, 90
    // degrees, stored as -90.
    out[3] = -double(float(2 * std::acos(cw) / kAxisAngle));
}

void TQuaternion::toEuler(float out[3])
{
    normalize();
    const double t = x * y + z * w;
    // t is half the sine of attitude. Past kPole the attitude is at ±90 and heading and bank turn
    // about one axis, so the whole turn goes to heading. These returns skip the 0..360 wrap.
    if (t > kPole) {
        out[0] = 0;
        out[1] = float(2 * std::atan2(x, w) / k);
        out[2] = 90;
        return;
    }
    if (t < -kPole) {
        out[0] = 0;
        out[1] = float(-2 * std::atan2(x, w) / k);
        out[2] = -90;
        return;
    }
    const float heading = float(std::atan2(2 * y * w - 2 * x * z, 1 - 2 * y * y - 2 * z * z));
    const float attitude = float(std::asin(2 * t));
    const float bank = float(std::atan2(2 * x * w - 2 * y * z, 1 - 2 * x * x - 2 * z * z));
    out[0] = float(double(bank) / k);
    out[1] = float(double(heading) / k);
    out[2] = float(double(attitude) / k);
    for (int i = 0; i < 3; ++i)
        if (out[i] < 0) out[i] += 360;
}

void TQuaternion::fromEuler(double bank, double heading, double attitude)
{
    // 360 is taken as 0, so a full turn gives exactly w = 1.
    if (bank == 360) bank = 0;
    if (heading == 360) heading = 0;
    if (attitude == 360) attitude = 0;
    const double c1 = std::cos(heading * k / 2), s1 = std::sin(heading * k / 2);
    const double c2 = std::cos(attitude * k / 2), s2 = std::sin(attitude * k / 2);
    const double c3 = std::cos(bank * k / 2), s3 = std::sin(bank * k / 2);
    w = c1 * c2 * c3 - s1 * s2 * s3;
    x = s1 * s2 * c3 + c1 * c2 * s3;
    y = s1 * c2 * c3 + c1 * s2 * s3;
    z = c1 * s2 * c3 - s1 * c2 * s3;
}

void TQuaternion::fromAxisAngle(double ax, double ay, double az, double degrees)
{
    const double length = std::sqrt(ax * ax + ay * ay + az * az);
    if (length == 0) {
        // No axis, no rotation.
        x = y = z = 0;
        w = 1;
        return;
    }
    const double theta = degrees * k;
    const double s = std::sin(theta / 2);
    x = s * ax / length;
    y = s * ay / length;
    z = s * az / length;
    w = std::cos(theta / 2);
}

// Example: 0x11223344 becomes 0x44332211, written back and returned.
int swap32(int *value)
{
    unsigned u = unsigned(*value);
    *value = int(swap32(&u));
    return *value;
}

unsigned swap32(unsigned *value)
{
    const unsigned v = *value;
    *value = (v >> 24) | ((v >> 8) & 0xff00u) | ((v << 8) & 0xff0000u) | (v << 24);
    return *value;
}

short swap16(short *value)
{
    const unsigned short v = static_cast<unsigned short>(*value);
    *value = short((v >> 8) | (v << 8));
    return *value;
}
