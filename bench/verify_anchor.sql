select count(*), sum(s) from (select bianh, sum(kae) s from cunkmingx group by bianh) t;
select count(*), sum(s) from (select bianh, sum(xiaofe) s from xiaofmingx group by bianh) t;
select count(*), sum(s) from (select liushh, sum(zhje*shuol) s from xiaofmingxliush group by liushh) t;
select count(*), sum(s) from (select bianh, sum(jf) s from jifmingx group by bianh) t;
select count(*), sum(s) from (select liushh, count(*) s from jifmingx group by liushh) t;
select count(*), sum(s) from (select bianh, sum(dhjf) s from jifduihmingx group by bianh) t;
select count(*), sum(s) from (select bianh, rq, count(*) s from cunkmingx group by bianh, rq) t;
select count(*), sum(kaye), sum(jfye) from huiyjibxinx;
