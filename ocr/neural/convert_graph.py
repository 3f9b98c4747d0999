#!/usr/bin/python3
"""Rewrites the PP-OCR line recognition graph so that OpenCV 4.6's dnn module loads and runs it.

usage: convert_graph.py SOURCE.onnx OUT.onnx

Writes one graph that takes an input of 1 x 3 x 48 x W for any W that is a multiple of 8 (the
file names W = 640, the width OpenCV's importer sees; the forward pass takes the width of the
input it is given). The rewrites change no result:
- the input's dynamic width becomes fixed, so every Shape node is known and folds into a
  constant, with the shape arithmetic after it (Cast, Slice, Concat, Gather, Squeeze, Unsqueeze,
  Reshape and the four arithmetic operations on constants);
- a one-element constant of a product or sum becomes a one-element vector standing second;
- a per-channel product or sum over a (1, T, C) tensor runs on its (T, C) view, which OpenCV's
  dnn broadcasts correctly;
- x * clip(x + 3, 0, 6) / 6 becomes one HardSwish, and a product or sum by one number next to a
  convolution goes into its weights (for speed only: the same products, summed in another order
  or rounded once); the reader runs hard swish and the depthwise 5 x 5 convolutions with layers of
  its own (layers.h);
- a product and a sum by one number right after a HardSwish go into it as its attributes `scale`
  and `shift` (the same operations in the same order), which only the reader's own hard swish
  layer knows: the graph is for the reader, not for OpenCV alone;
- the width comes back: the folded shapes hold -1 where the number of frames (W / 8) stood, found
  by folding at two widths; a Squeeze becomes a Reshape to such a shape and a mean over the last
  axis a product with a column of 1 / C, which OpenCV's importer would otherwise fix to the
  width it sees;
- the closing softmax over the classes goes: the graph puts out the scores before it, and the
  reader takes the softmax itself (OpenCV's softmax layer is one of the graph's slowest).
"""
import os
import sys

import numpy as np
import onnx
from onnx import helper, numpy_helper, shape_inference

HEIGHT = 48


def known_shapes(model):
    """The fully known shape of every value the shape inference reaches."""
    inferred = shape_inference.infer_shapes(model)
    shapes = {}
    for vi in list(inferred.graph.value_info) + list(inferred.graph.input):
        t = vi.type.tensor_type
        if not t.HasField('shape'):
            continue
        dims = [d.dim_value if d.HasField('dim_value') else None for d in t.shape.dim]
        if None not in dims:
            shapes[vi.name] = dims
    return shapes


def attr(node, name, default=None):
    for a in node.attribute:
        if a.name == name:
            return helper.get_attribute_value(a)
    return default


def evaluate(node, consts, shapes):
    """The node's output when it depends only on constants or on a known shape, else None."""
    op = node.op_type
    if op == 'Shape':
        s = shapes.get(node.input[0])
        return None if s is None else np.array(s, dtype=np.int64)
    if not all(i in consts for i in node.input if i):
        return None
    x = [consts[i] for i in node.input]
    if op == 'Cast':
        return x[0].astype(helper.tensor_dtype_to_np_dtype(attr(node, 'to'))
                           if hasattr(helper, 'tensor_dtype_to_np_dtype')
                           else onnx.mapping.TENSOR_TYPE_TO_NP_TYPE[attr(node, 'to')])
    if op == 'Slice':
        r = x[0]
        axes = attr(node, 'axes', list(range(r.ndim)))
        for a, s, e in zip(axes, attr(node, 'starts'), attr(node, 'ends')):
            index = [slice(None)] * r.ndim
            index[a] = slice(s, e)
            r = r[tuple(index)]
        return r
    if op == 'Concat':
        return np.concatenate(x, axis=attr(node, 'axis'))
    if op == 'Squeeze':
        return np.squeeze(x[0], axis=tuple(attr(node, 'axes')))
    if op == 'Unsqueeze':
        r = x[0]
        for a in sorted(attr(node, 'axes')):
            r = np.expand_dims(r, a)
        return r
    if op == 'Gather':
        return np.take(x[0], x[1], axis=attr(node, 'axis', 0))
    if op == 'Reshape':
        return x[0].reshape(x[1])
    if op in ('Mul', 'Add', 'Sub', 'Div'):
        kind = np.result_type(x[0], x[1])
        if op == 'Div' and np.issubdtype(kind, np.integer):
            return (x[0] // x[1]).astype(kind)
        f = {'Mul': np.multiply, 'Add': np.add, 'Sub': np.subtract, 'Div': np.divide}[op]
        return f(x[0], x[1]).astype(kind)
    return None


def build(model, nodes, consts):
    used = {i for n in nodes for i in n.input}
    inits = [numpy_helper.from_array(np.asarray(v), k) for k, v in consts.items() if k in used]
    graph = helper.make_graph(nodes, model.graph.name, list(model.graph.input),
                              list(model.graph.output), inits)
    out = helper.make_model(graph, opset_imports=model.opset_import)
    out.ir_version = model.ir_version
    return out


def fix_input(model, width):
    for d, v in zip(model.graph.input[0].type.tensor_type.shape.dim, (1, 3, HEIGHT, width)):
        d.ClearField('dim_param')
        d.dim_value = v
    for o in model.graph.output:
        for d in o.type.tensor_type.shape.dim:
            d.ClearField('dim_param')


def fold_constants(model):
    consts = {t.name: numpy_helper.to_array(t) for t in model.graph.initializer}
    nodes = []
    for n in model.graph.node:
        if n.op_type == 'Constant':
            consts[n.output[0]] = numpy_helper.to_array(n.attribute[0].t)
        else:
            nodes.append(n)
    while True:
        shapes = known_shapes(build(model, nodes, consts))
        kept = []
        for n in nodes:
            value = evaluate(n, consts, shapes)
            if value is None:
                kept.append(n)
            else:
                consts[n.output[0]] = value
        if len(kept) == len(nodes):
            return nodes, consts
        nodes = kept


def one_element_operands(nodes, consts):
    for n in nodes:
        if n.op_type not in ('Mul', 'Add', 'Sub', 'Div'):
            continue
        for i in n.input:
            if i in consts and consts[i].size == 1:
                consts[i] = consts[i].reshape((1,))
        if n.op_type in ('Mul', 'Add') and n.input[0] in consts and n.input[1] not in consts:
            n.input[0], n.input[1] = n.input[1], n.input[0]


def channel_views(nodes, consts, shapes):
    out = []
    for n in nodes:
        s = shapes.get(n.input[0])
        c = consts.get(n.input[1]) if len(n.input) > 1 else None
        if (n.op_type not in ('Mul', 'Add') or s is None or len(s) != 3 or s[0] != 1 or
                c is None or c.ndim != 1 or c.size == 1):
            out.append(n)
            continue
        flat, view, result, full = (n.name + s_ for s_ in ('/flat', '/view', '/2d', '/full'))
        consts[flat] = np.array(s[1:], dtype=np.int64)
        consts[full] = np.array(s, dtype=np.int64)
        out.append(helper.make_node('Reshape', [n.input[0], flat], [view], name=n.name + '/to2d'))
        out.append(helper.make_node(n.op_type, [view, n.input[1]], [result], name=n.name))
        out.append(helper.make_node('Reshape', [result, full], [n.output[0]], name=n.name + '/to3d'))
    return out


def hard_swish(nodes, consts):
    """x * clip(x + 3, 0, 6) / 6 becomes one HardSwish."""
    producer = {o: n for n in nodes for o in n.output}
    users = {}
    for n in nodes:
        for i in n.input:
            users[i] = users.get(i, 0) + 1
    def const(name, value):
        return name in consts and consts[name].size == 1 and float(consts[name].ravel()[0]) == value
    drop = set()
    out = []
    for n in nodes:
        if n.op_type == 'Div' and const(n.input[1], 6.0):
            mul = producer.get(n.input[0])
            if mul is not None and mul.op_type == 'Mul' and users.get(mul.output[0]) == 1:
                for x, c in ((mul.input[0], mul.input[1]), (mul.input[1], mul.input[0])):
                    clip = producer.get(c)
                    if clip is None or clip.op_type != 'Clip' or users.get(clip.output[0]) != 1:
                        continue
                    if attr(clip, 'min') != 0.0 or attr(clip, 'max') != 6.0:
                        continue
                    add = producer.get(clip.input[0])
                    if add is None or add.op_type != 'Add' or users.get(add.output[0]) != 1:
                        continue
                    if not (add.input[0] == x and const(add.input[1], 3.0)):
                        continue
                    drop.update({id(mul), id(clip), id(add)})
                    n = helper.make_node('HardSwish', [x], [n.output[0]], name=n.name + '/hardswish')
                    break
        out.append(n)
    return [n for n in out if id(n) not in drop]


def affine_into_hard_swish(nodes, consts):
    """HardSwish, then a product by one number, then a sum of one number (each the only reader
    of the one before; the product or the sum may be missing) becomes one HardSwish with the
    attributes scale and shift."""
    def scalar(name):
        v = consts.get(name)
        return None if v is None or v.size != 1 else float(v.ravel()[0])

    users = {}
    for n in nodes:
        for i in n.input:
            users.setdefault(i, []).append(n)
    drop = set()
    out = []
    for n in nodes:
        if n.op_type != 'HardSwish':
            out.append(n)
            continue
        scale, shift, last = 1.0, 0.0, n
        for op in ('Mul', 'Add'):
            after = users.get(last.output[0], [])
            if (len(after) == 1 and after[0].op_type == op and after[0].input[0] == last.output[0]
                    and scalar(after[0].input[1]) is not None):
                if op == 'Mul':
                    scale = scalar(after[0].input[1])
                else:
                    shift = scalar(after[0].input[1])
                drop.add(id(after[0]))
                last = after[0]
        if last is n:
            out.append(n)
        else:
            out.append(helper.make_node('HardSwish', list(n.input), list(last.output), name=n.name,
                                        scale=scale, shift=shift))
    return [n for n in out if id(n) not in drop]


def fold_scalar_affine(nodes, consts):
    """A product or sum by one number goes into a convolution's weights and bias: right after the
    convolution (when nothing else reads its output), or right before a 1 x 1 convolution without
    padding (when nothing else reads the product or sum). OpenCV would otherwise fold the first
    kind in again at every new input width."""
    def scalar(name):
        v = consts.get(name)
        return None if v is None or v.size != 1 else float(v.ravel()[0])

    def weights(conv):
        w = consts[conv.input[1]].astype(np.float32)
        b = (consts[conv.input[2]].astype(np.float32) if len(conv.input) > 2
             else np.zeros(w.shape[0], dtype=np.float32))
        return w, b

    def replace(conv, source, w, b, output, gone):
        consts[conv.name + '/w/' + gone.name] = w
        consts[conv.name + '/b/' + gone.name] = b
        new = helper.make_node('Conv', [source, conv.name + '/w/' + gone.name,
                                        conv.name + '/b/' + gone.name], [output], name=conv.name)
        new.attribute.extend(conv.attribute)
        nodes[nodes.index(conv)] = new
        nodes.remove(gone)

    changed = True
    while changed:
        changed = False
        users, producer = {}, {o: n for n in nodes for o in n.output}
        for n in nodes:
            for i in n.input:
                users.setdefault(i, []).append(n)
        for n in nodes:
            if n.op_type != 'Conv' or n.input[1] not in consts:
                continue
            after = users.get(n.output[0], [])
            if len(after) == 1 and after[0].op_type in ('Mul', 'Add') and after[0].input[0] == n.output[0]:
                c = scalar(after[0].input[1])
                if c is not None:
                    w, b = weights(n)
                    if after[0].op_type == 'Mul':
                        w, b = w * np.float32(c), b * np.float32(c)
                    else:
                        b = b + np.float32(c)
                    replace(n, n.input[0], w, b, after[0].output[0], after[0])
                    changed = True
                    break
            before = producer.get(n.input[0])
            if (before is not None and before.op_type in ('Mul', 'Add') and
                    len(users.get(before.output[0], [])) == 1 and
                    consts[n.input[1]].shape[2:] == (1, 1) and attr(n, 'group', 1) == 1 and
                    not any(attr(n, 'pads', [0, 0, 0, 0]))):
                c = scalar(before.input[1])
                if c is not None:
                    w, b = weights(n)
                    if before.op_type == 'Mul':
                        w = w * np.float32(c)
                    else:
                        b = b + np.float32(c) * w.sum(axis=(1, 2, 3))
                    replace(n, before.input[0], w, b, n.output[0], before)
                    changed = True
                    break
    return nodes


def folded(source, width):
    """The graph at a fixed input width with every rewrite that keeps it loadable and checkable:
    the model, its nodes and its constants."""
    model = onnx.load(source)
    fix_input(model, width)
    nodes, consts = fold_constants(model)
    one_element_operands(nodes, consts)
    nodes = channel_views(nodes, consts, known_shapes(build(model, nodes, consts)))
    nodes = fold_scalar_affine(nodes, consts)
    return model, nodes, consts


def frame_axis(a, b, ratio):
    """The one position where shapes or shape constants a and b (folded at widths in `ratio`)
    differ, which must be the number of frames; None when they are equal."""
    a, b = [int(v) for v in a], [int(v) for v in b]
    if a == b:
        return None
    differ = [i for i, (x, y) in enumerate(zip(a, b)) if x != y]
    if len(a) != len(b) or len(differ) != 1 or a[differ[0]] * ratio[1] != b[differ[0]] * ratio[0]:
        raise ValueError('a shape changes with the width in an unknown way: %s / %s' % (a, b))
    return differ[0]


def width_free(source, width=640, other=320):
    """The graph folded at `width` that runs at every width: see the module's notes."""
    model, nodes, consts = folded(source, width)
    other_model, other_nodes, other_consts = folded(source, other)
    if [n.name for n in nodes] != [n.name for n in other_nodes]:
        raise ValueError('the graph folds differently at widths %d and %d' % (width, other))
    ratio = (width, other)
    shape_inputs = {n.input[1] for n in nodes if n.op_type == 'Reshape'}
    used = {i for n in nodes for i in n.input}
    for name, value in list(consts.items()):
        if name not in used or name not in other_consts:
            continue
        if value.shape == other_consts[name].shape and np.array_equal(value, other_consts[name]):
            continue
        if name not in shape_inputs or value.ndim != 1 or value.shape != other_consts[name].shape:
            raise ValueError('%s changes with the width but is not a shape' % name)
        at = frame_axis(value, other_consts[name], ratio)
        value = value.copy()
        value[at] = -1
        consts[name] = value
    shapes = known_shapes(build(model, nodes, consts))
    other_shapes = known_shapes(build(other_model, other_nodes, other_consts))
    out = []
    for n in nodes:
        if n.op_type == 'Squeeze':
            shape = np.array(shapes[n.output[0]], dtype=np.int64)
            at = frame_axis(shape, other_shapes[n.output[0]], ratio)
            if at is not None:
                shape[at] = -1
            consts[n.name + '/shape'] = shape
            out.append(helper.make_node('Reshape', [n.input[0], n.name + '/shape'], list(n.output),
                                        name=n.name))
        elif n.op_type == 'ReduceMean':
            rank = len(shapes[n.input[0]])
            if attr(n, 'keepdims', 1) != 1 or [a % rank for a in attr(n, 'axes')] != [rank - 1]:
                raise ValueError('%s is not a mean over the last axis' % n.name)
            channels = shapes[n.input[0]][-1]
            column = n.name + '/column'
            consts[column] = np.full((channels, 1), 1.0 / channels, dtype=np.float32)
            out.append(helper.make_node('MatMul', [n.input[0], column], list(n.output), name=n.name))
        else:
            out.append(n)
    onnx.checker.check_model(build(model, out, consts))
    # HardSwish is newer than the graph's operator set: OpenCV runs it all the same, the checker
    # would refuse it, so it comes after the check.
    return build(model, affine_into_hard_swish(hard_swish(scores_out(model, out), consts), consts),
                 consts)


def scores_out(model, nodes):
    """The nodes without the closing softmax over the last axis; the graph's output becomes the
    softmax's input."""
    last = nodes[-1]
    if (last.op_type != 'Softmax' or len(model.graph.output) != 1 or
            last.output[0] != model.graph.output[0].name or attr(last, 'axis', -1) not in (-1, 2)):
        raise ValueError('the graph does not end in a softmax over the classes')
    model.graph.output[0].name = last.input[0]
    return nodes[:-1]


def main(argv):
    source, target = argv
    os.makedirs(os.path.dirname(os.path.abspath(target)), exist_ok=True)
    onnx.save(width_free(source), target + '.part')
    os.replace(target + '.part', target)


if __name__ == '__main__':
    main(sys.argv[1:])
