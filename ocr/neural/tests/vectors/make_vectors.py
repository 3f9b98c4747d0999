#!/usr/bin/python3
"""Makes the test vectors of the converted line model: a few prepared line images (PGM, 48 rows,
one bucket wide) and the ORIGINAL model's output for each (per frame: the best class and its
probability), computed with onnxruntime-web under node. Run by hand, not by the build:

  mkdir /tmp/ort && (cd /tmp/ort && npm install --ignore-scripts onnxruntime-web@1.31.1)
  make_vectors.py ~/.cache/pallwick/ocr-models-1.4.2/ch_PP-OCRv4_rec_infer.onnx /tmp/ort

The converted graphs must give the same best classes and probabilities within 1e-4.
"""
import os
import subprocess
import sys

import numpy as np
from PIL import Image, ImageDraw, ImageFont

HERE = os.path.dirname(os.path.abspath(__file__))
SANS = '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc'
SERIF = '/usr/share/fonts/opentype/noto/NotoSerifCJK-Regular.ttc'
LINES = [
    ('line_company', 320, SANS, '北京星河科技有限公司'),
    ('line_phone', 480, SERIF, '电话：010-6588 1234'),
    ('line_mixed', 640, SANS, '地址：上海市浦东新区世纪大道100号'),
]
RUN = r"""
const ort = require(process.argv[2] + '/node_modules/onnxruntime-web');
const fs = require('fs');
(async () => {
  ort.env.wasm.numThreads = 1;
  const session = await ort.InferenceSession.create(fs.readFileSync(process.argv[3]));
  const buf = fs.readFileSync(process.argv[4]);
  const width = parseInt(process.argv[6]);
  const x = new Float32Array(buf.buffer, buf.byteOffset, buf.length / 4);
  const out = await session.run({x: new ort.Tensor('float32', x, [1, 3, 48, width])});
  fs.writeFileSync(process.argv[5], Buffer.from(out[session.outputNames[0]].data.buffer));
})();
"""


def render(text, width, font):
    size = 34
    f = ImageFont.truetype(font, size)
    left, top, right, bottom = f.getbbox(text)
    line = Image.new('L', (right - left + 8, 48), 255)
    ImageDraw.Draw(line).text((4 - left, (48 - (bottom - top)) // 2 - top), text, fill=0, font=f)
    page = Image.new('L', (width, 48), 255)
    page.paste(line, (0, 0))
    return page


def main(model, ort_folder):
    script = os.path.join(HERE, 'run_original.js')
    with open(script, 'w') as f:
        f.write(RUN)
    try:
        for name, width, font, text in LINES:
            image = render(text, width, font)
            image.save(os.path.join(HERE, name + '.pgm'))
            grey = np.asarray(image, dtype=np.float32)
            x = np.repeat(((grey / 255.0 - 0.5) / 0.5)[None, None], 3, axis=1).astype(np.float32)
            x.tofile('/tmp/vector_in.bin')
            subprocess.run(['node', script, ort_folder, model, '/tmp/vector_in.bin',
                            '/tmp/vector_out.bin', str(width)], check=True)
            y = np.fromfile('/tmp/vector_out.bin', dtype=np.float32).reshape(-1, 6625)
            with open(os.path.join(HERE, name + '.expected'), 'w', encoding='utf-8') as f:
                f.write('# %s\n' % text)
                for row in y:
                    f.write('%d %.6f\n' % (int(row.argmax()), float(row.max())))
    finally:
        os.remove(script)


if __name__ == '__main__':
    main(sys.argv[1], sys.argv[2])
