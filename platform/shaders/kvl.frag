#version 450
layout(origin_upper_left) in vec4 gl_FragCoord;

layout(push_constant) uniform Constants {
  mat4 mvp;
  ivec4 flags;
  vec4 params;
} pc;

layout(set = 0, binding = 0) uniform sampler2D page;

layout(location = 0) in vec4 vColour;
layout(location = 1) in vec2 vTexCoord;
layout(location = 0) out vec4 outColour;

void main() {
  vec4 colour = vColour;
  if (pc.flags.x != 0) {
    vec4 texel = texture(page, vTexCoord);
    colour = pc.flags.y == 1 ? texel : colour * texel;
  }
  // The alpha test compares in 8-bit steps, as the GL path does.
  int a = int(clamp(colour.a, 0.0, 1.0) * 255.0 + 0.5);
  int ref = int(clamp(pc.params.x, 0.0, 1.0) * 255.0 + 0.5);
  bool pass;
  switch (pc.flags.z) {
    case 0: pass = false; break;
    case 1: pass = a < ref; break;
    case 2: pass = a == ref; break;
    case 3: pass = a <= ref; break;
    case 4: pass = a > ref; break;
    case 5: pass = a != ref; break;
    case 6: pass = a >= ref; break;
    default: pass = true; break;
  }
  if (!pass) discard;
  outColour = colour;
}
