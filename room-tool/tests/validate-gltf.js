// Validates a glTF or GLB file with the Khronos glTF validator, then reads
// every triangle back from the file's own buffers. Prints, one per line:
//   errors N / warnings N / issue SEVERITY CODE MESSAGE (each error and warning)
//   material NAME IMAGE-URI WRAP-S WRAP-T (IMAGE-URI "-" without a texture)
//   corner MATERIAL X Y Z S T (every corner of every triangle, in index order)
// Exits 0 when it could read the file, 2 when not.
'use strict';
const fs = require('fs');
const path = require('path');
const validator = require('gltf-validator');

const file = process.argv[2];
const bytes = new Uint8Array(fs.readFileSync(file));
const folder = path.dirname(file);

function readResource(uri) {
  return new Promise((resolve, reject) => {
    fs.readFile(path.resolve(folder, decodeURIComponent(uri)), (error, data) =>
      error ? reject(error.toString()) : resolve(new Uint8Array(data)));
  });
}

// The JSON and, for a GLB, its binary chunk.
function parse() {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  if (bytes.length >= 12 && view.getUint32(0, true) === 0x46546c67) {
    const jsonLength = view.getUint32(12, true);
    const json = JSON.parse(Buffer.from(bytes.subarray(20, 20 + jsonLength)).toString('utf8'));
    const binStart = 20 + jsonLength;
    const bin = binStart + 8 <= bytes.length
      ? Buffer.from(bytes.subarray(binStart + 8, binStart + 8 + view.getUint32(binStart, true)))
      : null;
    return { json, bin };
  }
  return { json: JSON.parse(Buffer.from(bytes).toString('utf8')), bin: null };
}

function bufferData(gltf, bin, index) {
  const buffer = gltf.buffers[index];
  if (buffer.uri === undefined) return bin;
  if (buffer.uri.startsWith('data:')) return Buffer.from(buffer.uri.split(',')[1], 'base64');
  return fs.readFileSync(path.resolve(folder, decodeURIComponent(buffer.uri)));
}

const kComponents = { SCALAR: 1, VEC2: 2, VEC3: 3, VEC4: 4 };
const kReaders = {
  5121: [1, 'readUInt8'], 5123: [2, 'readUInt16LE'], 5125: [4, 'readUInt32LE'], 5126: [4, 'readFloatLE'],
};

function accessor(gltf, bin, index) {
  const a = gltf.accessors[index];
  const view = gltf.bufferViews[a.bufferView];
  const data = bufferData(gltf, bin, view.buffer);
  const [size, read] = kReaders[a.componentType];
  const components = kComponents[a.type];
  const stride = view.byteStride || size * components;
  const start = (view.byteOffset || 0) + (a.byteOffset || 0);
  const out = [];
  for (let i = 0; i < a.count; ++i) {
    const item = [];
    for (let c = 0; c < components; ++c) item.push(data[read](start + i * stride + c * size));
    out.push(item);
  }
  return out;
}

function printGeometry(gltf, bin) {
  const materials = gltf.materials || [];
  for (const m of materials) {
    const info = m.pbrMetallicRoughness && m.pbrMetallicRoughness.baseColorTexture;
    if (info === undefined) {
      console.log(`material ${m.name} - - -`);
      continue;
    }
    const texture = gltf.textures[info.index];
    const sampler = texture.sampler === undefined ? {} : gltf.samplers[texture.sampler];
    const image = gltf.images[texture.source];
    console.log(`material ${m.name} ${image.uri} ${sampler.wrapS || 10497} ${sampler.wrapT || 10497}`);
  }
  for (const mesh of gltf.meshes || []) {
    for (const primitive of mesh.primitives) {
      const name = primitive.material === undefined ? '-' : materials[primitive.material].name;
      const positions = accessor(gltf, bin, primitive.attributes.POSITION);
      const uvs = primitive.attributes.TEXCOORD_0 === undefined
        ? positions.map(() => [NaN, NaN]) : accessor(gltf, bin, primitive.attributes.TEXCOORD_0);
      const indices = primitive.indices === undefined
        ? positions.map((_, i) => [i]) : accessor(gltf, bin, primitive.indices);
      for (const [i] of indices) {
        console.log(`corner ${name} ${positions[i].join(' ')} ${uvs[i].join(' ')}`);
      }
    }
  }
}

validator.validateBytes(bytes, { uri: path.basename(file), externalResourceFunction: readResource })
  .then((report) => {
    console.log(`errors ${report.issues.numErrors}`);
    console.log(`warnings ${report.issues.numWarnings}`);
    for (const m of report.issues.messages) {
      if (m.severity <= 1) console.log(`issue ${m.severity} ${m.code} ${m.message}`);
    }
    const { json, bin } = parse();
    printGeometry(json, bin);
  })
  .catch((error) => {
    console.error(String(error));
    process.exit(2);
  });
