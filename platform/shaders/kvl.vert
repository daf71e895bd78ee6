#version 450
// GL clip space (y up, depth -1..1) to Vulkan's (y down, depth 0..1).
layout(push_constant) uniform Constants {
  mat4 mvp;
  ivec4 flags;
  vec4 params;
} pc;

layout(location = 0) in vec4 inPosition;
layout(location = 1) in vec4 inColour;
layout(location = 2) in vec2 inTexCoord;

layout(location = 0) out vec4 vColour;
layout(location = 1) out vec2 vTexCoord;

void main() {
  vec4 p = pc.mvp * inPosition;
  gl_Position = vec4(p.x, -p.y, (p.z + p.w) / 2.0, p.w);
  // Point lists need a size in core Vulkan.
  gl_PointSize = 1.0;
  vColour = inColour;
  vTexCoord = inTexCoord;
}
