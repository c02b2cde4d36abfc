select count(*), sum(s) from (select bianh, sum(kae) s from cunkmingx group by bianh);
select count(*), sum(s) from (select bianh, sum(xiaofe) s from xiaofmingx group by bianh);
select count(*), sum(s) from (select liushh, sum(zhje*shuol) s from xiaofmingxliush group by liushh);
select count(*), sum(s) from (select bianh, sum(jf) s from jifmingx group by bianh);
select count(*), sum(s) from (select liushh, count(*) s from jifmingx group by liushh);
select count(*), sum(s) from (select bianh, sum(dhjf) s from jifduihmingx group by bianh);
select count(*), sum(s) from (select bianh, rq, count(*) s from cunkmingx group by bianh, rq);
select count(*), sum(kaye), sum(jfye) from huiyjibxinx;
