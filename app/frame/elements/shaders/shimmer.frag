#version 440
// The shimmer: where the content is opaque its colour becomes a horizontal gradient
// (base, highlight, base) at the stops v - 0.25, v, v + 0.25, clamped to the content's width;
// where it is transparent nothing is drawn (Porter-Duff source-atop).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float v;
    vec4 base;
    vec4 highlight;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    float alpha = texture(source, qt_TexCoord0).a;
    float x = qt_TexCoord0.x;
    float s0 = clamp(v - 0.25, 0.0, 1.0);
    float s1 = clamp(v, 0.0, 1.0);
    float s2 = clamp(v + 0.25, 0.0, 1.0);
    vec4 c = base;
    if (x > s0 && x < s1) c = mix(base, highlight, (x - s0) / max(s1 - s0, 1e-5));
    else if (x >= s1 && x < s2) c = mix(highlight, base, (x - s1) / max(s2 - s1, 1e-5));
    fragColor = vec4(c.rgb * c.a, c.a) * alpha * qt_Opacity;
}
