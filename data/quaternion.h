#pragma once

// A rotation as the placement files store it: x, y, z and the scalar part w.
struct TQuaternion
{
    double x = 0, y = 0, z = 0, w = 1;

    TQuaternion() = default;
    TQuaternion(double x, double y, double z, double w) : x(x), y(y), z(z), w(w) {}

    TQuaternion &normalize();
    // Axis x, y, z and the angle in degrees, ready for glRotatef(angle, x, y, z).
    void toAxisAngle(double out[4]) const;
    // Bank, heading and attitude in degrees. Normalises this quaternion in place first.
    void toEuler(float out[3]);
    void fromEuler(double bank, double heading, double attitude);
    void fromAxisAngle(double ax, double ay, double az, double degrees);
};

int swap32(int *value);
unsigned swap32(unsigned *value);
short swap16(short *value);
