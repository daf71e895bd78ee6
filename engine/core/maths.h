// The matrix and vector library shared by the engine and the game: row vectors multiplied on the
// left, rows 0 to 2 the axes (the L part), row 3 the translation.
#pragma once

#include <cstdint>

struct sMatrix {
  float m[16];
};

struct s3DPoint {
  float x, y, z;
};

struct _D3DVECTOR {
  float x, y, z;
};

// The fast sine table: N entries of sin(2 pi i / N) behind its count, mask and scale N / 2 pi.
inline constexpr uint32_t kGeometryTableRoom = 4096;
struct sGeometryTable {
  uint32_t count;
  uint32_t mask;
  float scale;
  float entries[kGeometryTableRoom];
};
extern sGeometryTable gGeometryTable;

enum eRotateParams : int32_t {
  ROTATE_NONE = 0,
  ROTATE_X,
  ROTATE_Y,
  ROTATE_Z,
  ROTATE_XY,
  ROTATE_YX,
  ROTATE_YZ,
  ROTATE_ZY,
  ROTATE_XZ,
  ROTATE_ZX,
  ROTATE_XYZ,
  ROTATE_XZY,
  ROTATE_YXZ,
  ROTATE_YZX,
  ROTATE_ZXY,
  ROTATE_ZYX,
};
extern const char* const kRotateOrders[16];

void BuildGeometryTables(uint32_t count);
// The table index of an angle: truncated toward zero (NaN 0, saturating), then masked.
uint32_t GeometryTableIndex(float angle);

void SetMatrixIdentity(sMatrix* m);
void SetLMatrixIdentityNoTrans(sMatrix* m);
void SetLMatrixOrientation(sMatrix* m, const s3DPoint* row0, const s3DPoint* row1, const s3DPoint* row2);
void SetLMatrixOrientationHi(sMatrix* m, float a, float b);
void SetLMatrixXZOrientation(sMatrix* m, const s3DPoint* forward);

void XRotateLMatrix(sMatrix* m, float c, float s);
void YRotateLMatrix(sMatrix* m, float c, float s);
void ZRotateLMatrix(sMatrix* m, float c, float s);
void XRotateLMatrixNoTrans(sMatrix* m, float c, float s);
void YRotateLMatrixNoTrans(sMatrix* m, float c, float s);
void ZRotateLMatrixNoTrans(sMatrix* m, float c, float s);
void RotateLMatrixXYZNoTrans(sMatrix* m, eRotateParams order, const float* angles);
void RotateLMatrixXYZNoTransHi(sMatrix* m, eRotateParams order, const float* angles);

void ScaleLMatrixNoTrans(sMatrix* m, const s3DPoint* factors);
void ScaleLMatrixNoTrans(sMatrix* m, float sx, float sy, float sz);
void SetLMatrixScaleNoTrans(sMatrix* m, const float& sx, const float& sy, const float& sz);

void CombineMatricesNoWDest1st(sMatrix* a, const sMatrix* b);
void CombineMatricesNoWDest2nd(const sMatrix* a, sMatrix* b);
void CombineMatricesNoWNoTransDest2nd(const sMatrix* a, sMatrix* b);

void VectorThroughLMatrixNoW(const sMatrix* m, s3DPoint* p);
void VectorThroughLMatrixNoWNoTrans(const sMatrix* m, s3DPoint* p);

float GetLMatrixRotationAroundYAxis(const sMatrix* m);
float GetLMatrixRotationAroundZAxisYOnly(const sMatrix* m);
float GetVectorRotationAroundXAxisFromZ(const s3DPoint& p);
float GetVectorRotationAroundXAxisFromZ(const s3DPoint* p);
float GetVectorRotationAroundYAxisFromZ(const s3DPoint& p);
float GetVectorRotationAroundYAxisFromZ(const s3DPoint* p);
float GetVectorRotationAroundZAxisFromY(const s3DPoint& p);
float GetVectorRotationAroundZAxisFromY(const s3DPoint* p);

void LUDecomp(float* a, int* pivots, float* d);
void LUBackSubst(const float* a, const int* pivots, float* b);
void InvertMatrix(sMatrix* out, const sMatrix* in);

float DistanceBetweenPoints(const s3DPoint* a, const s3DPoint* b);
// Stable ascending merge sort of n record pointers by the float at offset bytes inside each record.
// The result is in dst; src is scratch afterwards.
void FloatSortByArray(int n, void** src, void** dst, int depth, int offset);
