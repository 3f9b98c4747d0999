"""Contact data for the second card corpus: people, companies, numbers and addresses as they
appear on real cards, in English and Chinese, drawn from a random.Random.

A person is a dict of field keys to Field values; the key says where a template puts the field,
the Field says how the scorer counts it (category) and what the card shows (text, label key).
"""
from dataclasses import dataclass, field as dc_field

# Categories of the recognition result, as the scorer reads them.
NAME, COMPANY, TITLE, DEPARTMENT, MOBILE, TELEPHONE, FAX, EMAIL, HOMEPAGE = range(9)
ADDRESS = 10


@dataclass
class Field:
    category: int
    text: str                                   # the true text, as the scorer compares it
    lines: list = dc_field(default_factory=list)  # how the card breaks it over lines, if it does
    shown: str = ''                             # the text printed when it differs (spaced names)

    def printed(self):
        return self.shown or self.text


# --- English people -------------------------------------------------------------------------

FIRST = ['Alice', 'Benjamin', 'Caroline', 'Dominic', 'Eleanor', 'Frederick', 'Grace', 'Harold',
         'Isabel', 'Jonathan', 'Katherine', 'Leonard', 'Margaret', 'Nathaniel', 'Philippa', 'Quentin',
         'Rebecca', 'Sebastian', 'Theresa', 'Victor', 'Wendy', 'Zachary', 'Amelia', 'Charles',
         'Diana', 'Edward', 'Fiona', 'George', 'Helen', 'Ian', 'Julia', 'Kevin', 'Louise', 'Martin',
         'Natalie', 'Owen', 'Rachel', 'Simon', 'Tessa', 'Graham', 'Priya', 'Ravi', 'Mei', 'Kenji',
         'Aisha', 'Omar', 'Ingrid', 'Lars', 'Chloe', 'Aaron']
LAST = ['Abbott', 'Bennett', 'Crawford', 'Donovan', 'Ellison', 'Fletcher', 'Gallagher', 'Hughes',
        'Irving', 'Jennings', 'Kowalski', 'Lawrence', 'McAllister', 'Nakamura', "O'Brien",
        'Patel', 'Quinn', 'Richardson', 'Sullivan', 'Thornton', 'Underwood', 'Vaughan', 'Whitfield',
        'Yates', 'Zimmerman', 'Harrington', 'Sinclair', 'Blackwood', 'Chandler', 'Devlin', 'Fairbanks',
        'Goldberg', 'Hendricks', 'Lindqvist', 'Morrison', 'Pemberton', 'Rasmussen', 'Stewart',
        'Takahashi', 'Walsh', 'Okafor', 'Schneider', 'Dubois', 'Kim', 'Singh', 'Fitzgerald']
HISPANIC_FIRST = ['María', 'José', 'Carlos', 'Lucía', 'Javier', 'Ana', 'Miguel', 'Sofía',
                  'Alejandro', 'Carmen', 'Diego', 'Elena', 'Juan Pablo', 'María José', 'Luis']
HISPANIC_LAST = ['García', 'Fernández', 'López', 'Martínez', 'Rodríguez', 'Sánchez', 'Pérez',
                 'Gómez', 'Ruiz', 'Hernández', 'Díaz', 'Moreno', 'Álvarez', 'Romero', 'Navarro',
                 'Torres', 'Domínguez', 'Vázquez', 'Ramos', 'Castillo']

TITLES = ['Senior Vice President', 'Director of Operations', 'Head of Procurement',
          'Principal Engineer', 'Chief Financial Officer', 'Partner', 'Senior Associate',
          'Client Relationship Manager', 'Lead UX Designer', 'Regional Manager', 'Software Developer',
          'Legal Counsel', 'Board Member', 'Sales Representative', 'Creative Director',
          'Data Scientist', 'Office Manager', 'Founder & CEO', 'Head of Talent', 'Quality Engineer',
          'Senior Consultant', 'Key Account Manager', 'Supply Chain Analyst', 'Brand Strategist']
DEPARTMENTS = ['Corporate Finance', 'Global Sales', 'Information Technology', 'Legal & Compliance',
               'Supply Chain', 'Research & Development', 'Investor Relations', 'Customer Experience',
               'Human Resources', 'Procurement', 'Product Engineering', 'Communications',
               'Facilities Management', 'Quality Assurance']
COMPANY_STEMS = ['Ashford', 'Brookline', 'Copperfield', 'Dunmore', 'Evergreen', 'Foxhall', 'Granite',
                 'Harbourside', 'Kingsley', 'Larkspur', 'Meridian', 'Northgate', 'Orchard', 'Parkway',
                 'Quayside', 'Riverton', 'Saxon', 'Trident', 'Vantage', 'Wexford', 'Alder', 'Beacon']
COMPANY_KINDS = ['Analytics', 'Architects', 'Capital', 'Engineering', 'Freight', 'Health',
                 'Instruments', 'Labs', 'Legal', 'Manufacturing', 'Pharma', 'Properties',
                 'Robotics', 'Textiles', 'Ventures', 'Design Studio', 'Energy', 'Foods']
COMPANY_FORMS = {'us': ['Inc.', 'LLC', 'Corp.', 'LLP'], 'uk': ['Ltd', 'Ltd.', 'PLC', 'LLP'],
                 'de': ['GmbH', 'AG', 'GmbH & Co. KG'], 'au': ['Pty Ltd', 'Pty. Ltd.'], 'sg': ['Pte. Ltd.', 'Pte Ltd'],
                 'ca': ['Inc.', 'Ltd.', 'Corp.'], 'es': ['S.L.', 'S.A.']}
SLOGANS_EN = ['Building tomorrow, today.', 'Precision in every detail', 'Your partner in growth',
              'Engineering a better world', 'Quality you can trust', 'Ideas that move',
              'Since 1987', 'Think global. Act local.', 'Simply better service']

# Countries: telephone and mobile formats, address lines, company forms that fit.
COUNTRIES = ['us', 'uk', 'de', 'au', 'sg', 'ca', 'es']


def _digits(rng, n):
    return ''.join(str(rng.randint(0, 9)) for _ in range(n))


def _phone(rng, country, mobile):
    d = lambda n: _digits(rng, n)  # noqa: E731
    if country in ('us', 'ca'):
        area = rng.choice(['415', '212', '617', '312', '206', '416', '604', '512', '303'])
        form = rng.randrange(4)
        ex, line = str(rng.randint(200, 989)), d(4)
        return ['(%s) %s-%s', '+1 %s %s %s', '%s.%s.%s', '+1-%s-%s-%s'][form] % (area, ex, line)
    if country == 'uk':
        if mobile:
            return rng.choice(['07%s %s', '+44 7%s %s']) % (d(3), d(6))
        return rng.choice(['+44 (0)20 %s %s', '020 %s %s', '+44 20 %s %s']) % (d(4), d(4))
    if country == 'de':
        if mobile:
            return rng.choice(['+49 15%s %s', '017%s %s']) % (d(1), d(7))
        return rng.choice(['+49 30 %s-%s', '+49 (0)89 %s %s', '030 %s %s']) % (d(4), d(3))
    if country == 'au':
        if mobile:
            return rng.choice(['04%s %s %s', '+61 4%s %s %s']) % (d(2), d(3), d(3))
        return rng.choice(['+61 2 %s %s', '(03) %s %s']) % (d(4), d(4))
    if country == 'sg':
        return '+65 %s%s %s' % ('9' if mobile else '6', d(3), d(4))
    if country == 'es':
        if mobile:
            return rng.choice(['+34 6%s %s %s', '6%s %s %s']) % (d(2), d(3), d(3))
        return rng.choice(['+34 91 %s %s %s', '93 %s %s %s']) % (d(3), d(2), d(2))
    raise ValueError(country)


STREETS = {
    'us': ['Market Street', 'Commonwealth Avenue', 'Pine Street', 'Congress Avenue', 'Wacker Drive'],
    'uk': ["King's Road", 'Bishopsgate', 'Deansgate', 'Victoria Street', 'High Holborn'],
    'de': ['Friedrichstraße', 'Leopoldstraße', 'Hauptstraße', 'Kaiserallee', 'Schillerplatz'],
    'au': ['Collins Street', 'George Street', 'Queen Street', 'Adelaide Terrace'],
    'sg': ['Marina Boulevard', 'Orchard Road', 'Raffles Place', 'Anson Road'],
    'ca': ['Bay Street', 'Rue Sherbrooke Ouest', 'Granville Street', 'King Street West'],
    'es': ['Calle de Alcalá', 'Paseo de Gracia', 'Avenida Diagonal', 'Calle Mayor'],
}


def _address(rng, country):
    n = rng.randint(1, 480)
    street = rng.choice(STREETS[country])
    if country == 'us':
        city = rng.choice([('San Francisco', 'CA', '94105'), ('Boston', 'MA', '02116'),
                           ('Chicago', 'IL', '60606'), ('Austin', 'TX', '78702')])
        return ['%d %s, Suite %d' % (n * 10, street, rng.randint(1, 30) * 100), '%s, %s %s' % city]
    if country == 'uk':
        city = rng.choice(['London EC2M 4NH', 'Manchester M3 2BY', 'London SW1E 5ND', 'Leeds LS1 4AP'])
        return ['%d %s' % (n, street), city]
    if country == 'de':
        return ['%s %d' % (street, n), rng.choice(['10117 Berlin', '80802 München', '60311 Frankfurt am Main'])]
    if country == 'au':
        return ['Level %d, %d %s' % (rng.randint(2, 40), n, street),
                rng.choice(['Melbourne VIC 3000', 'Sydney NSW 2000', 'Perth WA 6000'])]
    if country == 'sg':
        return ['%d %s #%02d-%02d' % (n, street, rng.randint(2, 40), rng.randint(1, 20)),
                'Singapore %06d' % rng.randint(18000, 249999)]
    if country == 'ca':
        return ['%d %s, Suite %d' % (n * 10, street, rng.randint(1, 30) * 100),
                rng.choice(['Toronto, ON M5J 2T3', 'Vancouver, BC V6C 1T2', 'Montréal, QC H3A 1G1'])]
    if country == 'es':
        return ['%s, %d, %dº' % (street, n, rng.randint(1, 9)),
                rng.choice(['28014 Madrid', '08007 Barcelona', '46004 Valencia'])]
    raise ValueError(country)


def english_person(rng, country=None):
    """An English card's fields. Name forms: plain, initials, middle initial, capitals,
    Hispanic compound surnames; companies with ampersands and punctuation."""
    country = country or rng.choice(COUNTRIES)
    style = rng.random()
    if country == 'es' or style < 0.12:
        first = rng.choice(HISPANIC_FIRST)
        a, b = rng.sample(HISPANIC_LAST, 2)
        last = rng.choice(['%s %s' % (a, b), '%s-%s' % (a, b), a])
        name = '%s %s' % (first, last)
        given_parts = [first]
    else:
        first, last = rng.choice(FIRST), rng.choice(LAST)
        middle = rng.choice(FIRST)
        if style < 0.30:
            name = '%s. %s. %s' % (first[0], middle[0], last)          # J. R. Smith
        elif style < 0.45:
            name = '%s %s. %s' % (first, middle[0], last)              # John R. Smith
        elif style < 0.52:
            name = '%s. %s %s' % (first[0], middle, last)              # J. Robert Smith
        else:
            name = '%s %s' % (first, last)
        given_parts = [first]
    if rng.random() < 0.2:
        name = name.upper()

    stem = rng.choice(COMPANY_STEMS)
    form = rng.choice(COMPANY_FORMS[country])
    k = rng.random()
    if k < 0.25:
        other = rng.choice(LAST)
        company = '%s & %s %s' % (stem, other, form)                   # Ashford & Quinn LLP
        domain = (stem + other).lower().replace("'", '')
    elif k < 0.35:
        company = '%s & Sons %s' % (last.split()[0].split('-')[0], form)
        domain = last.split()[0].split('-')[0].lower().replace("'", '') + 'andsons'
    elif k < 0.45:
        letters = stem[:1] + rng.choice('BCDHKMPRST') + rng.choice('AEGILNOSTX')
        company = '%s %s' % ('.'.join(letters) + '.', form) if rng.random() < 0.5 else \
            '%s %s %s' % (letters, rng.choice(COMPANY_KINDS), form)
        domain = letters.lower()
    else:
        kind = rng.choice(COMPANY_KINDS)
        company = '%s %s %s' % (stem, kind, form)
        domain = stem.lower() + (kind.split()[0].lower() if rng.random() < 0.4 else '')
    if rng.random() < 0.15:
        company = company.upper()
    tld = {'us': '.com', 'uk': '.co.uk', 'de': '.de', 'au': '.com.au', 'sg': '.com.sg',
           'ca': '.ca', 'es': '.es'}[country]
    if rng.random() < 0.3:
        tld = rng.choice(['.com', '.io', '.net'])
    site = domain + tld
    plain = _ascii(given_parts[0].split()[0]).lower()
    surname = _ascii(last.split()[0].split('-')[0]).lower().replace("'", '')
    local = rng.choice(['%s.%s' % (plain, surname), plain[0] + surname, plain, '%s_%s' % (plain, surname)])
    web = rng.choice(['www.' + site, 'www.' + site, site, 'https://www.' + site])

    person = {
        'name': Field(NAME, name),
        'company': Field(COMPANY, company),
        'title': Field(TITLE, rng.choice(TITLES)),
        'tel': Field(TELEPHONE, _phone(rng, country, False)),
        'mob': Field(MOBILE, _phone(rng, country, True)),
        'email': Field(EMAIL, '%s@%s' % (local, site)),
        'web': Field(HOMEPAGE, web),
    }
    lines = _address(rng, country)
    if country in ('uk', 'de', 'es') and rng.random() < 0.4:
        lines.append({'uk': 'United Kingdom', 'de': 'Germany', 'es': 'Spain'}[country])
    person['address'] = Field(ADDRESS, ' '.join(lines), lines)
    if rng.random() < 0.5:
        person['fax'] = Field(FAX, _phone(rng, country, False))
    if rng.random() < 0.45:
        person['dept'] = Field(DEPARTMENT, rng.choice(DEPARTMENTS))
    person['_slogan'] = rng.choice(SLOGANS_EN)
    person['_initials'] = ''.join(w[0] for w in company.split()[:2] if w[0].isalpha()).upper()
    return person


def _ascii(s):
    table = str.maketrans('áéíóúÁÉÍÓÚñÑü', 'aeiouAEIOUnNu')
    return s.translate(table)


# --- Chinese people -------------------------------------------------------------------------

SURNAMES = {'王': 'Wang', '李': 'Li', '张': 'Zhang', '刘': 'Liu', '陈': 'Chen', '杨': 'Yang',
            '黄': 'Huang', '赵': 'Zhao', '周': 'Zhou', '吴': 'Wu', '徐': 'Xu', '孙': 'Sun',
            '胡': 'Hu', '朱': 'Zhu', '高': 'Gao', '林': 'Lin', '何': 'He', '郭': 'Guo', '马': 'Ma',
            '罗': 'Luo', '梁': 'Liang', '宋': 'Song', '郑': 'Zheng', '谢': 'Xie', '韩': 'Han',
            '唐': 'Tang', '冯': 'Feng', '于': 'Yu', '董': 'Dong', '萧': 'Xiao', '程': 'Cheng',
            '曹': 'Cao', '袁': 'Yuan', '邓': 'Deng', '许': 'Xu', '傅': 'Fu', '沈': 'Shen',
            '曾': 'Zeng', '彭': 'Peng', '吕': 'Lyu', '苏': 'Su', '卢': 'Lu', '蒋': 'Jiang',
            '蔡': 'Cai', '贾': 'Jia', '丁': 'Ding', '魏': 'Wei', '薛': 'Xue', '叶': 'Ye', '阎': 'Yan'}
GIVEN = {'志': 'zhi', '伟': 'wei', '建': 'jian', '国': 'guo', '明': 'ming', '华': 'hua', '晓': 'xiao',
         '文': 'wen', '丽': 'li', '军': 'jun', '海': 'hai', '平': 'ping', '静': 'jing', '敏': 'min',
         '峰': 'feng', '春': 'chun', '雪': 'xue', '婷': 'ting', '鹏': 'peng', '宇': 'yu', '杰': 'jie',
         '玲': 'ling', '涛': 'tao', '斌': 'bin', '俊': 'jun', '慧': 'hui', '琳': 'lin', '嘉': 'jia',
         '欣': 'xin', '思': 'si', '博': 'bo', '子': 'zi', '晨': 'chen', '颖': 'ying', '泽': 'ze',
         '航': 'hang', '梓': 'zi', '浩': 'hao', '怡': 'yi', '瑞': 'rui', '昊': 'hao', '佳': 'jia',
         '凯': 'kai', '倩': 'qian', '磊': 'lei', '洁': 'jie', '振': 'zhen', '翔': 'xiang'}
ENGLISH_GIVEN = ['David', 'Kevin', 'Jack', 'Tony', 'Vivian', 'Cindy', 'Eric', 'Grace', 'Frank',
                 'Amy', 'Leo', 'Helen', 'Jason', 'Lily', 'Steven', 'Sunny', 'Alan', 'Iris']

# city, province-level prefix, districts (Chinese, English), area code, post code head
CITIES = [('北京', 'Beijing', '北京市', [('海淀区', 'Haidian District'), ('朝阳区', 'Chaoyang District')], '10', '100'),
          ('上海', 'Shanghai', '上海市', [('浦东新区', 'Pudong New Area'), ('长宁区', 'Changning District')], '21', '200'),
          ('深圳', 'Shenzhen', '广东省深圳市', [('南山区', 'Nanshan District'), ('福田区', 'Futian District')], '755', '518'),
          ('成都', 'Chengdu', '四川省成都市', [('高新区', 'Hi-tech Zone'), ('锦江区', 'Jinjiang District')], '28', '610'),
          ('苏州', 'Suzhou', '江苏省苏州市', [('工业园区', 'Industrial Park'), ('姑苏区', 'Gusu District')], '512', '215'),
          ('武汉', 'Wuhan', '湖北省武汉市', [('洪山区', 'Hongshan District'), ('江汉区', 'Jianghan District')], '27', '430'),
          ('南京', 'Nanjing', '江苏省南京市', [('鼓楼区', 'Gulou District'), ('建邺区', 'Jianye District')], '25', '210')]
ROADS = [('学院路', 'Xueyuan Road'), ('长江路', 'Changjiang Road'), ('创业大道', 'Chuangye Avenue'),
         ('光华路', 'Guanghua Road'), ('滨江大道', 'Binjiang Avenue'), ('南京东路', 'East Nanjing Road'),
         ('高新南九道', 'Gaoxin South 9th Road'), ('天府大道', 'Tianfu Avenue')]
BUILDINGS = [('国际大厦', 'International Tower'), ('科技园', 'Science Park'), ('金融中心', 'Finance Centre'),
             ('创新广场', 'Innovation Plaza'), ('', '')]
ZH_STEMS = [('华腾', 'Huateng'), ('卓越', 'Zhuoyue'), ('恒信', 'Hengxin'), ('宏图', 'Hongtu'),
            ('联创', 'Lianchuang'), ('盛世', 'Shengshi'), ('天宇', 'Tianyu'), ('鼎盛', 'Dingsheng'),
            ('汇通', 'Huitong'), ('安泰', 'Antai'), ('鸿运', 'Hongyun'), ('嘉禾', 'Jiahe')]
ZH_TRADES = [('科技', 'Technology'), ('信息技术', 'Information Technology'), ('医疗器械', 'Medical Devices'),
             ('文化传媒', 'Culture & Media'), ('进出口贸易', 'Import & Export'), ('建筑设计', 'Architectural Design'),
             ('新能源', 'New Energy'), ('投资管理', 'Investment Management'), ('食品', 'Food'),
             ('精密机械', 'Precision Machinery'), ('物流', 'Logistics'), ('教育咨询', 'Education Consulting')]
ZH_FORMS = [('有限公司', 'Co., Ltd.'), ('有限公司', 'Co., Ltd.'), ('股份有限公司', 'Co., Ltd.'),
            ('集团有限公司', 'Group Co., Ltd.'), ('有限责任公司', 'Co., Ltd.')]
ZH_TITLES = [('总经理', 'General Manager'), ('董事长', 'Chairman'), ('副总裁', 'Vice President'),
             ('销售总监', 'Sales Director'), ('区域经理', 'Regional Manager'), ('首席技术官', 'CTO'),
             ('高级工程师', 'Senior Engineer'), ('采购经理', 'Purchasing Manager'), ('主任', 'Director'),
             ('设计总监', 'Design Director'), ('财务经理', 'Finance Manager'), ('业务代表', 'Sales Representative'),
             ('执行董事', 'Executive Director'), ('人力资源经理', 'HR Manager')]
ZH_DEPTS = [('市场营销部', 'Marketing Dept.'), ('国际贸易部', 'International Trade Dept.'),
            ('技术中心', 'Technical Center'), ('行政部', 'Administration'), ('采购部', 'Purchasing Dept.'),
            ('质量管理部', 'Quality Management'), ('华东大区', 'East China Region'), ('客户服务中心', 'Customer Service')]
SLOGANS_ZH = ['诚信 · 创新 · 共赢', '专业成就未来', '品质铸就品牌', '让科技温暖生活', '用心服务每一天']


def chinese_person(rng, bilingual=False):
    """A Chinese card's fields; bilingual cards also carry the English name, company, title and
    address (all in the truth: a bilingual card holds both forms)."""
    sur = rng.choice(list(SURNAMES))
    given = ''.join(rng.sample(list(GIVEN), rng.choice([1, 2, 2])))
    name = sur + given
    cname, ename, prefix, districts, area, post = rng.choice(CITIES)
    dist_zh, dist_en = rng.choice(districts)
    stem_zh, stem_en = rng.choice(ZH_STEMS)
    trade_zh, trade_en = rng.choice(ZH_TRADES)
    form_zh, form_en = rng.choice(ZH_FORMS)
    if rng.random() < 0.25:
        company = '%s%s（%s）%s' % (stem_zh, trade_zh, cname, form_zh)   # 华腾科技（北京）有限公司
    else:
        company = cname + stem_zh + trade_zh + form_zh
    company_en = '%s %s %s %s' % (ename, stem_en, trade_en, form_en)
    title_zh, title_en = rng.choice(ZH_TITLES)
    dept_zh, dept_en = rng.choice(ZH_DEPTS)
    road_zh, road_en = rng.choice(ROADS)
    bld_zh, bld_en = rng.choice(BUILDINGS)
    no = rng.randint(1, 999)
    floor = rng.randint(2, 36)
    room = floor * 100 + rng.randint(1, 20)
    address = '%s%s%s%d号%s%d室' % (prefix, dist_zh, road_zh, no, bld_zh, room)
    if bld_en:
        address_en = ['Room %d, %s' % (room, bld_en), 'No. %d %s, %s' % (no, road_en, dist_en),
                      '%s, China' % ename]
    else:
        address_en = ['Room %d, No. %d %s' % (room, no, road_en), '%s, %s, China' % (dist_en, ename)]
    m = '1%s%s' % (rng.choice('35789'), _digits(rng, 9))
    mob = rng.choice(['%s %s %s' % (m[:3], m[3:7], m[7:]), m, '+86 %s %s %s' % (m[:3], m[3:7], m[7:]),
                      '%s-%s-%s' % (m[:3], m[3:7], m[7:])])
    local = _digits(rng, 8 if len(area) == 2 else 7 if area != '755' else 8)
    tel = rng.choice(['0%s-%s' % (area, local), '(0%s) %s %s' % (area, local[:4], local[4:]),
                      '+86-%s-%s' % (area, local), '+86 %s %s %s' % (area, local[:4], local[4:])])
    fax = '0%s-%s' % (area, _digits(rng, len(local)))
    pin_sur = SURNAMES[sur]
    pin_given = ''.join(GIVEN[c] for c in given).capitalize()
    domain = stem_en.lower() + rng.choice(['.com', '.com.cn', '.cn', '-tech.com'])
    local_part = rng.choice([pin_given.lower() + '.' + pin_sur.lower(), pin_sur.lower() + pin_given.lower(),
                             rng.choice(['sales', 'info', 'service', 'contact']), pin_given.lower()])
    # names of two characters are often set with a space between them
    shown = sur + '\u3000' + given if len(given) == 1 and rng.random() < 0.5 else ''
    person = {
        'name': Field(NAME, name, shown=shown),
        'company': Field(COMPANY, company),
        'title': Field(TITLE, title_zh),
        'tel': Field(TELEPHONE, tel),
        'mob': Field(MOBILE, mob),
        'email': Field(EMAIL, '%s@%s' % (local_part, domain)),
        'web': Field(HOMEPAGE, rng.choice(['www.', 'http://www.', 'www.']) + domain),
        'address': Field(ADDRESS, address),
    }
    if rng.random() < 0.5:
        person['fax'] = Field(FAX, fax)
    if rng.random() < 0.45:
        person['dept'] = Field(DEPARTMENT, dept_zh)
    person['_postcode'] = post + _digits(rng, 3)
    person['_slogan'] = rng.choice(SLOGANS_ZH)
    person['_initials'] = stem_en[:1] + trade_en[:1]
    if bilingual:
        if rng.random() < 0.35:
            en = '%s %s' % (rng.choice(ENGLISH_GIVEN), pin_sur)       # David Wang
        elif rng.random() < 0.5:
            en = '%s %s' % (pin_sur.upper(), pin_given)                 # WANG Zhiwei
        else:
            en = '%s %s' % (pin_given, pin_sur)                         # Zhiwei Wang
        person['name_en'] = Field(NAME, en)
        person['company_en'] = Field(COMPANY, company_en)
        person['title_en'] = Field(TITLE, title_en)
        if 'dept' in person:
            person['dept_en'] = Field(DEPARTMENT, dept_en)
        person['address_en'] = Field(ADDRESS, ' '.join(address_en), address_en)
    return person


def truth(person):
    """The scorer's true fields of a person as shown on a card: [{'class', 'text'}]."""
    return [{'class': f.category, 'text': f.text} for k, f in person.items() if not k.startswith('_')]
