// The engine's transform pipeline: view, projection, screen and final matrices, the math unit
// that transforms and projects vertex arrays, and the two-segment depth mapping.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"

struct SFVF_TLCTEX;

class CMatrix : public sMatrix {
 public:
  void Load(const sMatrix& source);
  void RotateX(float angle);
  void RotateY(float angle);
  void RotateZ(float angle);
  void Inverse();
  void View(const _D3DVECTOR& eye, const _D3DVECTOR& target, const _D3DVECTOR& up, float roll);
  void Projection(float nearDistance, float farDistance, float fov);
  void AdjustProjection(float farDistance);
  // Kinds 0 to 4: full from (x, y, z, 1), full 4 x 4, affine, 3 x 3, transposed 3 x 3.
  void TransformVertex(float* out, const float* in, int kind) const;
};

// Positions four at a time: x of four vertices, then y, then z.
struct sVertexPosnSet {
  float x[4];
  float y[4];
  float z[4];
};

class CTransformBase {
 public:
  virtual ~CTransformBase() = default;
  virtual void Transform(const CMatrix* m, void* out, const sVertexPosnSet* in, int outStride, int first,
                         int count) = 0;
  virtual void Transform(const CMatrix* m, void* out, const void* in, int outStride, int inStride, int count,
                         int kind) = 0;
  virtual void Project(void* vertices, int stride, int count, int kind) = 0;
  virtual void Light() = 0;
  virtual void TransformUV() = 0;
  virtual void MultMatrix(const CMatrix* a, const CMatrix* b, CMatrix* result) = 0;
  float TestMathSpeed();
};

class CMatrixPowerPC : public CTransformBase {
 public:
  using CTransformBase::Transform;
  void Transform(const CMatrix* m, void* out, const sVertexPosnSet* in, int outStride, int first,
                 int count) override;
  void Transform(const CMatrix* m, void* out, const void* in, int outStride, int inStride, int count,
                 int kind) override;
  void Project(void* vertices, int stride, int count, int kind) override;
  void Light() override;
  void TransformUV() override;
  void MultMatrix(const CMatrix* a, const CMatrix* b, CMatrix* result) override;
};

extern CMatrix gei_InternalViewMatrix[2];
extern CMatrix gei_InternalInvViewMatrix[2];
extern CMatrix gei_InternalFinalMatrix[2];
extern CMatrix* gei_ViewMatrix;
extern CMatrix* gei_InvViewMatrix;
extern CMatrix* gei_FinalMatrix;
extern CMatrix gei_ProjectionMatrix;
extern CMatrix gScreenMatrix;
extern CMatrix gei_LightMatrix;
extern float gProjectionNear, gProjectionFar, gProjectionFOV;
extern float gViewDir2D[2][2];
extern float (*gViewDir2DPtr)[2];
extern float gViewAngle;
extern CTransformBase* gei_MathUnit;

int Matrix_Init();
void Matrix_Close();
int PreprocessMatrices();
