#!/usr/bin/python3
"""Synthetic business cards with their true fields.

    make_cards.py --out DIR [--seed N] [--count N] [--sets en-clean,zh-clean,camera]

Writes DIR/<set>_<n>.jpg and DIR/truth.json: for every card its set, the language code to read
it with and its fields (category number and text). The same seed always gives the same cards.
Layouts: name block on the left with contacts below, centred, two columns, and a Chinese layout
with the title beside the name. The camera set adds what a desk camera does to a card: a
smaller scale, blur, a slight skew, uneven light, sensor noise and JPEG compression.
"""
import argparse
import json
import os
import random

from PIL import Image, ImageDraw, ImageFilter, ImageFont

DEJAVU = '/usr/share/fonts/truetype/dejavu/'
LATIN_FONTS = {
    'sans': (DEJAVU + 'DejaVuSans.ttf', DEJAVU + 'DejaVuSans-Bold.ttf'),
    'serif': (DEJAVU + 'DejaVuSerif.ttf', DEJAVU + 'DejaVuSerif-Bold.ttf'),
    'condensed': (DEJAVU + 'DejaVuSansCondensed.ttf', DEJAVU + 'DejaVuSansCondensed-Bold.ttf'),
}
CJK_FONT = '/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc'
CJK_BOLD = '/usr/share/fonts/opentype/noto/NotoSansCJK-Bold.ttc'
CJK_SC = 2  # face index of simplified Chinese in the collection

# Categories of the recognition result.
NAME, COMPANY, TITLE, DEPARTMENT, MOBILE, TELEPHONE, FAX, EMAIL, HOMEPAGE = range(9)
ADDRESS = 10

FIRST = ['James', 'Mary', 'Robert', 'Patricia', 'John', 'Jennifer', 'Michael', 'Linda', 'David',
         'Elizabeth', 'William', 'Barbara', 'Richard', 'Susan', 'Thomas', 'Jessica', 'Daniel',
         'Sarah', 'Matthew', 'Karen', 'Anthony', 'Nancy', 'Mark', 'Laura', 'Steven', 'Emily',
         'Andrew', 'Olivia', 'Peter', 'Hannah', 'Oliver', 'Sophie', 'Lucas', 'Emma', 'Henry']
LAST = ['Smith', 'Johnson', 'Williams', 'Brown', 'Jones', 'Miller', 'Davis', 'Wilson', 'Anderson',
        'Taylor', 'Thomas', 'Moore', 'Martin', 'Jackson', 'Thompson', 'White', 'Harris', 'Clark',
        'Lewis', 'Robinson', 'Walker', 'Young', 'Allen', 'King', 'Wright', 'Scott', 'Hill',
        'Green', 'Adams', 'Baker', 'Nelson', 'Carter', 'Mitchell', 'Roberts', 'Turner', 'Parker']
TITLES = ['Sales Manager', 'Senior Software Engineer', 'Chief Executive Officer', 'Marketing Director',
          'Project Manager', 'Account Executive', 'Business Development Manager', 'Product Designer',
          'Financial Analyst', 'Managing Director', 'Vice President', 'Technical Consultant',
          'Operations Manager', 'Senior Accountant', 'Regional Sales Director', 'General Manager',
          'Chief Technology Officer', 'Research Scientist', 'Customer Success Manager', 'Architect']
DEPARTMENTS = ['Marketing Department', 'Sales Department', 'Human Resources', 'Engineering Department',
               'Finance Department', 'Customer Service', 'Research and Development',
               'Business Development', 'Product Management', 'Operations Division']
STEMS = ['Northwind', 'Contoso', 'Fabrikam', 'Bluewater', 'Silverline', 'Redwood', 'Brightpath',
         'Ironbridge', 'Clearview', 'Stonegate', 'Greenfield', 'Highpoint', 'Lakeshore', 'Summit',
         'Westbrook', 'Oakridge', 'Maple', 'Crescent', 'Horizon', 'Pinnacle']
MIDDLES = ['', 'Trading', 'Systems', 'Software', 'Logistics', 'Consulting', 'Media', 'Industries',
           'Solutions', 'Electronics', 'Partners']
SUFFIXES = ['Inc.', 'Ltd.', 'LLC', 'Corporation', 'GmbH', 'Group', 'Co., Ltd.', 'Limited']
STREETS = ['Market Street', 'Main Street', 'Oak Avenue', 'Park Road', 'Elm Street', 'Lake Drive',
           'Hill Road', 'King Street', 'Queen Street', 'Harbor Boulevard', 'Mill Lane', 'Station Road']
CITIES = [('San Francisco', 'CA', '94103'), ('New York', 'NY', '10016'), ('Austin', 'TX', '78701'),
          ('Seattle', 'WA', '98101'), ('Boston', 'MA', '02110'), ('Chicago', 'IL', '60601'),
          ('Denver', 'CO', '80202'), ('Portland', 'OR', '97204')]
UNITS = ['Suite', 'Floor', 'Unit', 'Room']
TLDS = ['com', 'com', 'net', 'io', 'co']

ZH_SURNAMES = '王李张刘陈杨黄赵吴周徐孙马朱胡郭何高林罗郑梁谢宋唐许韩冯邓曹彭曾萧田董潘袁蔡蒋余于杜叶程魏苏吕丁任沈姚卢姜崔钟谭陆汪范金石廖贾夏韦傅方白邹孟熊秦邱江尹薛闫段雷侯龙史陶黎贺顾毛郝龚邵万钱严覃武戴莫孔向汤'
ZH_GIVEN = '伟芳娜敏静丽强磊军洋勇艳杰娟涛明超秀霞平刚桂英华玉兰萍红建文辉力梅鹏飞斌波宇浩凯健俊帆帅旭宁龙林欣晨阳佳琳雪婷颖琪'
ZH_TITLES = ['总经理', '副总经理', '销售经理', '技术总监', '市场总监', '项目经理', '高级工程师', '产品经理',
             '财务主管', '客户经理', '董事长', '人事主管', '设计师', '研发工程师']
ZH_DEPTS = ['市场部', '销售部', '技术部', '研发部', '财务部', '人力资源部', '客服部', '国际业务部']
ZH_CITIES = [('北京', '北京市', ['海淀区', '朝阳区', '东城区'], '010'),
             ('上海', '上海市', ['浦东新区', '徐汇区', '静安区'], '021'),
             ('深圳', '深圳市', ['南山区', '福田区', '宝安区'], '0755'),
             ('广州', '广州市', ['天河区', '越秀区', '海珠区'], '020'),
             ('杭州', '杭州市', ['西湖区', '滨江区', '拱墅区'], '0571')]
ZH_STEMS = ['星辰', '华信', '金桥', '东方', '远航', '宏达', '瑞丰', '中科', '博远', '天成', '新锐', '恒通']
ZH_TRADES = ['科技', '信息技术', '电子', '贸易', '网络科技', '软件', '咨询', '物流']
ZH_COMPANY_SUFFIX = ['有限公司', '股份有限公司']
ZH_ROADS = ['中关村大街', '世纪大道', '科技园路', '建国路', '人民路', '解放路', '文三路', '深南大道', '天河路']
ZH_PINYIN_DOMAINS = ['xingchen', 'huaxin', 'jinqiao', 'dongfang', 'yuanhang', 'hongda', 'ruifeng',
                     'zhongke', 'boyuan', 'tiancheng', 'xinrui', 'hengtong']

W, H = 1050, 600  # a 3.5 x 2 inch card at 300 dpi


def font(path, size, index=0):
    return ImageFont.truetype(path, size, index=index)


def english_card(rng):
    first, last = rng.choice(FIRST), rng.choice(LAST)
    stem = rng.choice(STEMS)
    middle = rng.choice(MIDDLES)
    company = ' '.join(x for x in [stem, middle, rng.choice(SUFFIXES)] if x)
    domain = stem.lower() + (middle.lower() if middle and rng.random() < 0.3 else '') + '.' + rng.choice(TLDS)
    area = rng.randint(201, 989)
    tel = '+1 %d %03d %04d' % (area, rng.randint(200, 999), rng.randint(0, 9999))
    fax = '+1 %d %03d %04d' % (area, rng.randint(200, 999), rng.randint(0, 9999))
    mob = '+1 %d %03d %04d' % (rng.randint(201, 989), rng.randint(200, 999), rng.randint(0, 9999))
    city, state, zipc = rng.choice(CITIES)
    addr1 = '%d %s, %s %d' % (rng.randint(1, 2999), rng.choice(STREETS), rng.choice(UNITS), rng.randint(2, 40) * 10)
    addr2 = '%s, %s %s' % (city, state, zipc)
    email = '%s.%s@%s' % (first.lower(), last.lower(), domain) if rng.random() < 0.7 else \
        '%s%s@%s' % (first[0].lower(), last.lower(), domain)
    web = 'www.' + domain
    labels = rng.choice([
        {'tel': 'Tel: ', 'mob': 'Mobile: ', 'fax': 'Fax: ', 'email': 'E-mail: ', 'web': ''},
        {'tel': 'T ', 'mob': 'M ', 'fax': 'F ', 'email': 'E ', 'web': 'W '},
        {'tel': 'Phone: ', 'mob': 'Cell: ', 'fax': 'Fax: ', 'email': '', 'web': ''},
        {'tel': 'Tel. ', 'mob': 'Mob. ', 'fax': 'Fax ', 'email': 'Email: ', 'web': 'Web: '},
    ])
    card = {
        'name': (NAME, '%s %s' % (first, last)),
        'title': (TITLE, rng.choice(TITLES)),
        'company': (COMPANY, company),
        'tel': (TELEPHONE, tel, labels['tel']),
        'mob': (MOBILE, mob, labels['mob']),
        'email': (EMAIL, email, labels['email']),
        'web': (HOMEPAGE, web, labels['web']),
        'address': (ADDRESS, [addr1, addr2]),
    }
    if rng.random() < 0.5:
        card['fax'] = (FAX, fax, labels['fax'])
    if rng.random() < 0.3:
        card['department'] = (DEPARTMENT, rng.choice(DEPARTMENTS))
    return card


def chinese_card(rng):
    surname = rng.choice(ZH_SURNAMES)
    given = ''.join(rng.choice(ZH_GIVEN) for _ in range(rng.choice([1, 2, 2])))
    short, city, districts, code = rng.choice(ZH_CITIES)
    k = rng.randrange(len(ZH_STEMS))
    company = short + ZH_STEMS[k] + rng.choice(ZH_TRADES) + rng.choice(ZH_COMPANY_SUFFIX)
    domain = ZH_PINYIN_DOMAINS[k] + rng.choice(['.com', '.com.cn', '.cn'])
    tel = '%s-%04d%04d' % (code, rng.randint(5000, 8999), rng.randint(0, 9999))
    fax = '%s-%04d%04d' % (code, rng.randint(5000, 8999), rng.randint(0, 9999))
    mob = '1%d%d %04d %04d' % (rng.choice([3, 5, 8]), rng.randint(0, 9), rng.randint(0, 9999), rng.randint(0, 9999))
    address = '%s%s%s%d号' % (city, rng.choice(districts), rng.choice(ZH_ROADS), rng.randint(1, 399))
    if rng.random() < 0.5:
        address += '%d层' % rng.randint(2, 30)
    email = '%s@%s' % (rng.choice(['sales', 'info', 'service', 'hr', 'market']) + str(rng.randint(1, 99)), domain)
    card = {
        'name': (NAME, surname + given),
        'title': (TITLE, rng.choice(ZH_TITLES)),
        'company': (COMPANY, company),
        'tel': (TELEPHONE, tel, '电话：'),
        'mob': (MOBILE, mob, '手机：'),
        'email': (EMAIL, email, '邮箱：'),
        'web': (HOMEPAGE, 'www.' + domain, '网址：'),
        'address': (ADDRESS, [address], '地址：'),
    }
    if rng.random() < 0.5:
        card['fax'] = (FAX, fax, '传真：')
    if rng.random() < 0.4:
        card['department'] = (DEPARTMENT, rng.choice(ZH_DEPTS))
    return card


class Painter:
    def __init__(self, rng, chinese):
        self.rng = rng
        self.image = Image.new('RGB', (W, H), (255, 255, 255))
        self.draw = ImageDraw.Draw(self.image)
        self.chinese = chinese
        family = rng.choice(list(LATIN_FONTS))
        self.regular, self.bold = LATIN_FONTS[family]
        ink = rng.choice([(20, 20, 20), (30, 30, 60), (10, 40, 80), (0, 0, 0)])
        self.ink = ink
        self.accent = rng.choice([ink, (20, 60, 120), (120, 20, 20), (20, 90, 50)])

    def font(self, size, bold=False, cjk=False):
        if cjk or self.chinese:
            return font(CJK_BOLD if bold else CJK_FONT, size, CJK_SC)
        return font(self.bold if bold else self.regular, size)

    def text(self, xy, s, size, bold=False, anchor='la', colour=None):
        f = self.font(size, bold)
        self.draw.text(xy, s, font=f, fill=colour or self.ink, anchor=anchor)
        return f.getbbox(s)


def lines_of(card):
    """Contact lines: (key, shown text)."""
    out = []
    for key in ['tel', 'mob', 'fax', 'email', 'web']:
        if key in card:
            cls, value, label = card[key]
            out.append((key, label + value))
    return out


def truth_of(card):
    fields = []
    for key, value in card.items():
        if key == 'address':
            fields.append({'class': ADDRESS, 'text': ' '.join(value[1])})
        else:
            fields.append({'class': value[0], 'text': value[1]})
    return fields


def layout_left(p, card):
    rng = p.rng
    x, y = 70, 60
    p.text((x, y), card['company'][1], 34, True, colour=p.accent)
    y = 160
    p.text((x, y), card['name'][1], 46, True)
    y += 62
    p.text((x, y), card['title'][1], 28)
    y += 40
    if 'department' in card:
        p.text((x, y), card['department'][1], 26)
        y += 38
    y = max(y + 20, 330)
    for _, s in lines_of(card):
        p.text((x, y), s, 25)
        y += 34
    for a in card['address'][1]:
        p.text((x, y), (card['address'][2] if len(card['address']) > 2 and a == card['address'][1][0] else '') + a, 25)
        y += 34


def layout_centred(p, card):
    cx = W // 2
    y = 50
    p.text((cx, y), card['company'][1], 32, True, anchor='ma', colour=p.accent)
    y = 140
    p.text((cx, y), card['name'][1], 48, True, anchor='ma')
    y += 64
    p.text((cx, y), card['title'][1], 28, anchor='ma')
    y += 40
    if 'department' in card:
        p.text((cx, y), card['department'][1], 26, anchor='ma')
        y += 38
    y = max(y + 24, 320)
    contacts = lines_of(card)
    # two contacts per row when there are many
    rows = []
    i = 0
    while i < len(contacts):
        if i + 1 < len(contacts) and contacts[i][0] in ('tel', 'mob', 'fax') and contacts[i + 1][0] in ('mob', 'fax'):
            rows.append([contacts[i], contacts[i + 1]])
            i += 2
        else:
            rows.append([contacts[i]])
            i += 1
    for row in rows:
        if len(row) == 1:
            p.text((cx, y), row[0][1], 24, anchor='ma')
        else:
            p.text((cx - 30, y), row[0][1], 24, anchor='ra')
            p.text((cx + 30, y), row[1][1], 24, anchor='la')
        y += 32
    label = card['address'][2] if len(card['address']) > 2 else ''
    p.text((cx, y), label + ' '.join(card['address'][1]), 24, anchor='ma')


def layout_columns(p, card):
    x1, x2 = 60, 560
    y = 60
    p.text((x1, y), card['name'][1], 44, True)
    y += 60
    p.text((x1, y), card['title'][1], 26)
    y += 36
    if 'department' in card:
        p.text((x1, y), card['department'][1], 24)
    p.draw.line([(x2 - 30, 50), (x2 - 30, H - 50)], fill=p.accent, width=3)
    p.text((x1, 420), card['company'][1], 30, True, colour=p.accent)
    y = 80
    for _, s in lines_of(card):
        p.text((x2, y), s, 23)
        y += 36
    label = card['address'][2] if len(card['address']) > 2 else ''
    for i, a in enumerate(card['address'][1]):
        p.text((x2, y + 10), (label if i == 0 else '') + a, 23)
        y += 34


def layout_chinese_name_title(p, card):
    """Chinese cards often carry the title on the name's line."""
    x, y = 80, 60
    p.text((x, y), card['company'][1], 34, True, colour=p.accent)
    y = 150
    f = p.font(50, True)
    p.draw.text((x, y), card['name'][1], font=f, fill=p.ink)
    w = f.getbbox(card['name'][1])[2]
    p.text((x + w + 40, y + 18), card['title'][1], 28)
    y += 80
    if 'department' in card:
        p.text((x, y), card['department'][1], 26)
        y += 40
    y = max(y + 20, 300)
    for _, s in lines_of(card):
        p.text((x, y), s, 25)
        y += 36
    p.text((x, y), card['address'][2] + card['address'][1][0], 25)


def camera(image, rng):
    """What a desk camera does to a card."""
    scale = rng.uniform(0.72, 0.9)
    image = image.resize((int(W * scale), int(H * scale)), Image.LANCZOS)
    # the card on a slightly darker desk, a little skewed
    margin = int(30 * scale)
    desk = Image.new('RGB', (image.width + 2 * margin, image.height + 2 * margin), (170, 168, 160))
    desk.paste(image, (margin, margin))
    image = desk.rotate(rng.uniform(-2.0, 2.0), resample=Image.BICUBIC, fillcolor=(170, 168, 160))
    image = image.filter(ImageFilter.GaussianBlur(rng.uniform(0.4, 1.0)))
    # uneven light: brighter on one side
    w, h = image.size
    gradient = Image.linear_gradient('L').rotate(rng.choice([0, 90, 180, 270])).resize((w, h))
    low = rng.randint(150, 200)
    shade = gradient.point(lambda v: low + (255 - low) * v // 255)
    image = Image.composite(image, Image.new('RGB', (w, h), (0, 0, 0)), shade)
    image = Image.blend(image, Image.effect_noise((w, h), rng.uniform(10, 25)).convert('RGB'), 0.06)
    return image, rng.randint(55, 80)


def make_card(rng, chinese, damaged):
    card = chinese_card(rng) if chinese else english_card(rng)
    p = Painter(rng, chinese)
    layouts = [layout_left, layout_centred, layout_columns]
    if chinese:
        layouts.append(layout_chinese_name_title)
    layout = rng.choice(layouts)
    layout(p, card)
    image, quality = p.image, 95
    if damaged:
        image, quality = camera(image, rng)
    return image, quality, card, layout.__name__


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('--out', required=True)
    ap.add_argument('--seed', type=int, default=20261217)
    ap.add_argument('--count', type=int, default=20, help='cards per set')
    ap.add_argument('--sets', default='en-clean,zh-clean,camera')
    args = ap.parse_args()
    os.makedirs(args.out, exist_ok=True)
    cards = []
    for set_name in args.sets.split(','):
        # each set has its own stream, so a set's cards do not depend on the other sets
        rng = random.Random('%d/%s' % (args.seed, set_name))
        for n in range(args.count):
            if set_name == 'en-clean':
                chinese, damaged = False, False
            elif set_name == 'zh-clean':
                chinese, damaged = True, False
            elif set_name == 'camera':
                chinese, damaged = n % 3 == 2, True
            else:
                raise SystemExit('unknown set ' + set_name)
            image, quality, card, layout = make_card(rng, chinese, damaged)
            name = '%s_%03d.jpg' % (set_name, n)
            image.save(os.path.join(args.out, name), quality=quality)
            cards.append({'file': name, 'set': set_name, 'language': 6 if chinese else 1,
                          'layout': layout, 'fields': truth_of(card)})
    with open(os.path.join(args.out, 'truth.json'), 'w', encoding='utf-8') as f:
        json.dump({'seed': args.seed, 'cards': cards}, f, ensure_ascii=False, indent=1)


if __name__ == '__main__':
    main()
