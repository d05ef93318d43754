#version 440
// Never seen: the pipeline writes no colour, only the depth of the quad.
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
};

void main() {
    fragColor = vec4(0.0);
}
