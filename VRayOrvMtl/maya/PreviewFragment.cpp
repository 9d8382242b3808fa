/*
 * Holds the XML of the viewport shade fragment as one raw string. The override registers it under
 * the name it declares, which must stay equal to kPreviewFragmentName or the override is left
 * without a fragment. The override also fills its map, textureSampler, transparency and texScale
 * inputs. Nw, Lw, diffuseI and the UV come from the renderer through their semantics.
 */
#include "PreviewFragment.h"

namespace orvmaya {

// The three implementations compute the same: scale the UV, keep its fraction so that the
// texture repeats, sample, and multiply by the clamped cosine over pi and the light.
// 0.31831 is 1/pi.
const char* previewFragmentXml() {
    // The fraction step makes negative scales work: texScale (0.2, -0.2) at uv (3, 1) gives (0.6,
    // -0.2), whose fraction is (0.6, 0.8). The GLSL variant receives the sampler alone, without
    // the texture argument.
    return R"XML(<fragment uiName="orvPreviewFragment" name="orvPreviewFragment" type="plumbing" class="ShadeFragment" version="1.0">
  <description><![CDATA[Simple file texture fragment]]></description>
  <properties>
    <float3 name="Nw" semantic="Nw" flags="varyingInputParam" />
    <float3 name="Lw" semantic="Lw" flags="varyingInputParam" />
    <float3 name="diffuseI" semantic="diffuseI" flags="varyingInputParam" />
    <float2 name="uvCoord" semantic="mayaUvCoordSemantic" flags="varyingInputParam" />
    <float name="transparency" />
    <float2 name="texScale" />
    <texture2 name="map" />
    <sampler name="textureSampler" />
  </properties>
  <values>
  </values>
  <outputs>
    <float3 name="outColor" />
  </outputs>
  <implementation>
    <implementation render="OGSRenderer" language="Cg" lang_version="2.1">
      <function_name val="orvPreviewFragment" />
      <source><![CDATA[
float3 orvPreviewFragment(float3 Nw, float3 Lw, float3 diffuseI, float2 uv, float transparency, float2 texScale, texture2D map, sampler2D mapSampler)
{
    float2 uvScaled = texScale * uv;
    uvScaled = uvScaled - floor(uvScaled);
    float4 c = tex2D(mapSampler, uvScaled);
    return (max(0.0f, dot(Nw, Lw)) * 0.31831f) * diffuseI * c.xyz;
}
]]></source>
    </implementation>
    <implementation render="OGSRenderer" language="HLSL" lang_version="11.0">
      <function_name val="orvPreviewFragment" />
      <source><![CDATA[
float3 orvPreviewFragment(float3 Nw, float3 Lw, float3 diffuseI, float2 uv, float transparency, float2 texScale, Texture2D map, SamplerState mapSampler)
{
    float2 uvScaled = texScale * uv;
    uvScaled = uvScaled - floor(uvScaled);
    float4 c = map.Sample(mapSampler, uvScaled);
    return (max(0.0f, dot(Nw, Lw)) * 0.31831f) * diffuseI * c.xyz;
}
]]></source>
    </implementation>
    <implementation render="OGSRenderer" language="GLSL" lang_version="3.0">
      <function_name val="orvPreviewFragment" />
      <source><![CDATA[
vec3 orvPreviewFragment(vec3 Nw, vec3 Lw, vec3 diffuseI, vec2 uv, float transparency, vec2 texScale, sampler2D mapSampler)
{
    vec2 uvScaled = texScale * uv;
    uvScaled = uvScaled - floor(uvScaled);
    vec4 c = texture(mapSampler, uvScaled);
    return (max(0.0f, dot(Nw, Lw)) * 0.31831f) * diffuseI * c.xyz;
}
]]></source>
    </implementation>
  </implementation>
</fragment>
)XML";
}

} // namespace orvmaya
