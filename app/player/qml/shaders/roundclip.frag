#version 440
// The content inside its rectangle with round corners of the given radius, the edge smoothed over
// one pixel; nothing outside (premultiplied alpha).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec2 extent;
    float radius;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    vec2 half_ = extent * 0.5;
    vec2 q = abs(qt_TexCoord0 * extent - half_) - (half_ - vec2(radius));
    float d = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    fragColor = texture(source, qt_TexCoord0) * clamp(0.5 - d, 0.0, 1.0) * qt_Opacity;
}
