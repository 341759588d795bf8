/ --------------------------------------------
/ The format of this file is consistent with Geosoft ASCII import of ARRAY CHANNELs.
/ Data columns are;
/         1           2           3           4           5          6          7          8        9       10       11           12           13           14
       EAST       NORTH    DISTANCE  midpoint_E  midpoint_N        RL1        RL2        RL3    Cond1    Cond2    Cond3        Time1        Time2        Time3
    5000.00     7000.00        0.00     4900.00     7025.00     291.25     279.00     260.50    12.50    25.00    40.00 0.125000     0.250000     0.500000    
    5050.00     7005.00       50.25     4950.00     7030.00     290.50     269.00     238.50    15.00    30.00    45.00 0.125000     0.500000      1.00000    
    5150.00     7015.00      150.75     5050.00     7040.00     296.50     288.50       *       50.00    60.00       *  0.125000     0.250000             *    
