/ --------------------------------------------
/ The format of this file is consistent with Geosoft ASCII import of ARRAY CHANNELs.
/ Data columns are;
/         1           2           3           4           5          6          7          8          9         10         11         12         13       14       15       16       17       18       19       20       21           22           23           24           25           26           27           28           29
       EAST       NORTH    DISTANCE  midpoint_E  midpoint_N        RL1        RL2        RL3        RL4        RL5        RL6        RL7        RL8    Cond1    Cond2    Cond3    Cond4    Cond5    Cond6    Cond7    Cond8        Time1        Time2        Time3        Time4        Time5        Time6        Time7        Time8
    5000.00     7000.00        0.00     4900.00     7025.00     296.38     285.13     269.75     245.63       *          *          *          *       12.50    25.00    40.00     8.00       *        *        *        *  0.125000     0.125000     0.125000     0.250000             *            *            *            *    
