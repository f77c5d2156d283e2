"""Attenuation tables as published relations give them, for the random deck generators.

    rows = real_table(rnd, dists, mags, motion)

motion(d, m) is the smooth relation. Near the source the larger magnitudes saturate and may
over-saturate: within 10 km the motion of a magnitude above 6.5 falls by up to `over` per
magnitude unit (mostly a fraction of a percent, now and then more than 10%). One row may be
repeated, values and all, and one distance repeated with other values (a step in the table);
the first two distances stay apart, as a fault source needs them.
"""


def real_table(rnd, dists, mags, motion):
    over = rnd.choice([0.0005, 0.002, 0.01, 0.05, 0.15])
    rows = []
    for d in dists:
        values = []
        for m in mags:
            v = motion(d, m)
            if d < 10 and m > 6.5:
                v *= 1.0 - over * (m - 6.5) * (10 - d) / 10
            values.append(v)
        rows.append((d, values))
    if len(rows) > 2 and rnd.random() < 0.5:
        i = rnd.randint(1, len(rows) - 1)
        rows.insert(i, rows[i])
    if len(rows) > 3 and rnd.random() < 0.3:
        i = rnd.randint(2, len(rows) - 1)
        between = [(a * b) ** 0.5 for a, b in zip(rows[i - 1][1], rows[i][1])]
        rows.insert(i, (rows[i - 1][0], between))
    return rows[:20]
